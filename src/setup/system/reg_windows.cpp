/*
 * Changes and key checks run reg.exe through runTool(), while string values are read straight from
 * the registry API. Both ways keep a missing item apart from a failure: the first by exit status,
 * the second by ERROR_FILE_NOT_FOUND.
 */
#include <windows.h>

#include <cwchar>

#include "platform/wide.hpp"
#include "setup/system/reg.hpp"
#include "setup/system/run_tool.hpp"

namespace tw::setup {

tw::Status reg(const std::vector<std::string>& args) {
    auto run = runTool("reg.exe", args, false);
    if (run.error.empty()) return {};
    return Error{run.error};
}

Result<bool> regKeyExists(const std::string& key) {
    auto run = runTool("reg.exe", {"query", key}, false);
    // started must be checked too: only a reg.exe that ran can say whether the key exists.
    if (run.started && (run.exitCode == 0 || run.exitCode == 1)) return run.exitCode == 0;
    return Error{run.error};
}

Result<std::optional<std::string>> regValue(const std::string& key, const std::string& name) {
    const std::string hive = "HKCU\\";
    // The prefix must match exactly, including case. It is cut off below because the API takes the
    // hive as a handle: "HKCU\Software\X" becomes "Software\X".
    if (key.compare(0, hive.size(), hive) != 0) return Error{"not a key of HKCU: " + key};
    const std::wstring subkey = platform::widen(key.substr(hive.size()));
    const std::wstring value = platform::widen(name);
    DWORD bytes = 0;
    // With no buffer the call only reports the size in bytes. The flag admits REG_SZ alone, so a
    // value of another type ends as an error.
    LSTATUS st = ::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), value.c_str(), RRF_RT_REG_SZ,
                                nullptr, nullptr, &bytes);
    if (st == ERROR_FILE_NOT_FOUND) return std::optional<std::string>{};
    // The value can grow between the size query and the read, so the read is tried up to three
    // times.
    for (int attempt = 0; st == ERROR_SUCCESS && attempt < 3; ++attempt) {
        // One spare character is added: "abc" with its terminator is 8 bytes, which gives 5
        // characters.
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = DWORD(data.size() * sizeof(wchar_t));
        st = ::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), value.c_str(), RRF_RT_REG_SZ,
                            nullptr, data.data(), &size);
        if (st == ERROR_SUCCESS) {
            // Drops the terminator and the spare characters, which would otherwise become part of
            // the string.
            data.resize(wcsnlen(data.c_str(), data.size()));
            return std::optional<std::string>{platform::narrow(data)};
        }
        if (st == ERROR_MORE_DATA) {
            // The failed read has stored the needed size; resetting the status lets the loop go
            // round again.
            bytes = size;
            st = ERROR_SUCCESS;
        }
    }
    if (st == ERROR_FILE_NOT_FOUND) return std::optional<std::string>{};
    return Error{"read " + key + "\\" + name + ": " + platform::systemMessage(DWORD(st))};
}

}  // namespace tw::setup
