// The Linux stand-in for the registry: one folder per key (names folded to
// lower case, as registry names compare without regard to case) holding a
// values.json with the key's values in the order first written.
#include <boost/json.hpp>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/strings.hpp"
#include "platform/paths.hpp"
#include "setup/system/reg.hpp"

namespace tw::setup {

namespace fs = std::filesystem;

namespace {

const char* const kValuesFile = "values.json";

Error failed() {
    return Error{"exit status 1"};
}

// Folder of a key such as "HKCU\Software\Vendor", nullopt when the key
// names no hive or has a part that could leave the store.
std::optional<fs::path> keyFolder(const fs::path& root, const std::string& key) {
    // Splits at each backslash: "HKCU\Software\Vendor" gives "HKCU", "Software" and "Vendor". When
    // no backslash is left, the npos count makes substr take the rest of the key.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = key.find('\\', start);
        parts.push_back(key.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The loop pushes at least one part, so parts[0] exists even for an empty key. Long and short
    // hive names must end in the same folder, or a value written under HKEY_CURRENT_USER would not
    // be found under HKCU.
    std::string hive = toLower(parts[0]);
    if (hive == "hkey_current_user") hive = "hkcu";
    if (hive == "hkey_local_machine") hive = "hklm";
    if (hive == "hkey_classes_root") hive = "hkcr";
    if (hive == "hkey_users") hive = "hku";
    if (hive == "hkey_current_config") hive = "hkcc";
    if (hive != "hkcu" && hive != "hklm" && hive != "hkcr" && hive != "hku" && hive != "hkcc")
        return std::nullopt;
    fs::path folder = root / hive;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // An empty part comes from a doubled or trailing backslash, so "HKCU\Software\" is
        // refused. A slash would add folder levels of its own, and ".." would climb towards the
        // root.
        if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos ||
            p.find('\0') != std::string::npos)
            return std::nullopt;
        folder /= toLower(p);
    }
    return folder;
}

// Returns nullopt only when the key's folder is absent. A folder without a values file is a key
// that has no values yet, as add() leaves it when no value name is given, and yields an empty
// list.
std::optional<std::vector<RegValue>> readValues(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    std::vector<RegValue> out;
    std::ifstream in(folder / kValuesFile, std::ios::binary);
    if (!in) return out;
    std::stringstream ss;
    ss << in.rdbuf();
    boost::system::error_code jec;
    auto doc = boost::json::parse(ss.str(), jec);
    if (jec || !doc.is_array()) return out;
    for (const auto& v : doc.as_array()) {
        // Entries that are not objects are skipped; a member that is absent or not a string leaves
        // its field empty.
        const auto* o = v.if_object();
        if (!o) continue;
        RegValue r;
        if (auto* s = o->if_contains("name"); s && s->is_string()) r.name = s->as_string().c_str();
        if (auto* s = o->if_contains("type"); s && s->is_string()) r.type = s->as_string().c_str();
        if (auto* s = o->if_contains("data"); s && s->is_string()) r.data = s->as_string().c_str();
        out.push_back(std::move(r));
    }
    return out;
}

// Replaces the whole list at once: the new text goes to a second file, which is then renamed over
// the old one, so a reader finds either the old list or the new one. The key's folder must already
// exist.
tw::Status writeValues(const fs::path& folder, const std::vector<RegValue>& values) {
    boost::json::array arr;
    for (const auto& v : values)
        arr.push_back(boost::json::object{{"name", v.name}, {"type", v.type}, {"data", v.data}});
    const fs::path target = folder / kValuesFile;
    const fs::path tmp = folder / (std::string(kValuesFile) + ".new");
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << boost::json::serialize(arr);
        // Flushing here brings out write errors, such as a full disk, while the old values file is
        // still untouched.
        if (!out.flush()) return failed();
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return failed();
    }
    return {};
}

bool isOption(const std::string& arg, const char* name) {
    return iequals(arg, name);
}

// The accepted types in the spelling that is stored: "/t reg_dword" is kept as "REG_DWORD", and a
// type not listed here fails the command.
const char* const kTypes[] = {"REG_SZ",    "REG_MULTI_SZ", "REG_EXPAND_SZ", "REG_DWORD",
                              "REG_QWORD", "REG_BINARY",   "REG_NONE"};

// Parses the whole command line before touching the disk, so a bad option leaves the store
// unchanged. regStore() has checked that args[1] exists.
tw::Status add(const fs::path& root, const std::vector<std::string>& args) {
    auto folder = keyFolder(root, args[1]);
    if (!folder) return failed();
    std::optional<std::string> name;
    std::string type = "REG_SZ", data;
    bool force = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last matches no branch and ends in the final
        // else, as does a second value name: "/v A /v B" fails.
        const bool hasNext = i + 1 < args.size();
        if (isOption(a, "/v") && hasNext && !name) {
            name = args[++i];
        } else if (isOption(a, "/ve") && !name) {
            name = "";
        } else if (isOption(a, "/t") && hasNext) {
            const char* canonical = nullptr;
            for (const char* t : kTypes)
                if (iequals(args[i + 1], t)) canonical = t;
            if (!canonical) return failed();
            type = canonical;
            ++i;
        } else if (isOption(a, "/d") && hasNext) {
            data = args[++i];
        } else if (isOption(a, "/f")) {
            force = true;
        } else if (isOption(a, "/reg:32") || isOption(a, "/reg:64")) {
        } else {
            return failed();
        }
    }
    std::error_code ec;
    // Creates missing parent keys too; a folder that already exists is not an error.
    fs::create_directories(*folder, ec);
    if (ec) return failed();
    // Without /v or /ve the command only creates the key.
    if (!name) return {};
    auto values = readValues(*folder).value_or(std::vector<RegValue>{});
    for (auto& v : values) {
        if (!iequals(v.name, *name)) continue;
        // reg.exe asks before overwriting; without a console that is a no.
        if (!force) return failed();
        // Overwriting keeps the entry's position and the spelling of its name from the first
        // write.
        v.type = type;
        v.data = data;
        return writeValues(*folder, values);
    }
    // New values go to the end, which keeps the list in the order first written.
    values.push_back(RegValue{*name, type, data});
    return writeValues(*folder, values);
}

// Deletes one value, all values or the whole key, depending on the options: /v or /ve, /va, or
// none of them. The options are checked first, so a refused command removes nothing.
tw::Status remove(const fs::path& root, const std::vector<std::string>& args) {
    auto folder = keyFolder(root, args[1]);
    if (!folder) return failed();
    std::optional<std::string> name;
    bool all = false, force = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isOption(a, "/v") && i + 1 < args.size() && !name) {
            name = args[++i];
        } else if (isOption(a, "/ve") && !name) {
            name = "";
        } else if (isOption(a, "/va")) {
            all = true;
        } else if (isOption(a, "/f")) {
            force = true;
        } else if (isOption(a, "/reg:32") || isOption(a, "/reg:64")) {
        } else {
            return failed();
        }
    }
    // Without /f reg.exe asks for confirmation, which a hidden run cannot give.
    if (!force) return failed();
    auto values = readValues(*folder);
    if (!values) return failed();
    // Subkeys are nested folders, so deleting a key takes its whole subtree with it.
    if (!name && !all) {
        std::error_code ec;
        fs::remove_all(*folder, ec);
        return ec ? failed() : tw::Status{};
    }
    // /va empties the list but keeps the key and its subkeys, and it wins over a value name given
    // as well.
    if (all) return writeValues(*folder, {});
    auto before = values->size();
    // name is set here, because the two branches above have returned in the other cases.
    std::erase_if(*values, [&](const RegValue& v) { return iequals(v.name, *name); });
    // An unchanged count means that no value had this name, which is reported as a failure.
    if (values->size() == before) return failed();
    return writeValues(*folder, *values);
}

}  // namespace

std::optional<fs::path> regStoreDir() {
    auto config = platform::userConfigDir();
    if (!config) return std::nullopt;
    return *config / "TideWhistleRadio" / "registry";
}

// Checks for a verb and a key before add() and remove() index args[1]. Verbs match without regard
// to case, and a query takes no options: it succeeds when the key's folder exists.
tw::Status regStore(const fs::path& root, const std::vector<std::string>& args) {
    if (args.size() < 2) return failed();
    if (iequals(args[0], "add")) return add(root, args);
    if (iequals(args[0], "delete")) return remove(root, args);
    if (iequals(args[0], "query") && args.size() == 2) {
        auto folder = keyFolder(root, args[1]);
        std::error_code ec;
        if (folder && fs::is_directory(*folder, ec)) return {};
    }
    return failed();
}

// A key that keyFolder() refuses is reported like one that does not exist.
std::optional<std::vector<RegValue>> regStoreValues(const fs::path& root, const std::string& key) {
    auto folder = keyFolder(root, key);
    if (!folder) return std::nullopt;
    return readValues(*folder);
}

}  // namespace tw::setup
