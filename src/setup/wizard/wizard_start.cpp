/*
 * Turns the wizard script into a PowerShell command line, runs it and waits. The script travels
 * inside one argument, as Base64 of its UTF-16LE form, so it needs no quoting or temporary file.
 * The two paths go separately, through environment variables.
 */
#include "setup/wizard/wizard_start.hpp"

#include "core/strings.hpp"
#include "platform/crypto.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/system/run_tool.hpp"

namespace tw::setup {

namespace fs = std::filesystem;

namespace {

// Low byte first: 0x20AC is written as AC 20.
void putUnit(std::string& out, unsigned u) {
    out.push_back(char(u & 0xFF));
    out.push_back(char((u >> 8) & 0xFF));
}

// Decodes one UTF-8 sequence at s[i]; malformed input yields U+FFFD and
// consumes one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    char32_t cp;
    std::size_t n = utf8Sequence(s.substr(i), cp);
    if (n == 0) {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return cp;
}

}  // namespace

std::string utf16le(std::string_view utf8) {
    std::string out;
    // Two bytes of output for each input byte is enough: even a four-byte sequence becomes only
    // four bytes.
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x10000) {
            putUnit(out, unsigned(cp));
        } else {
            // Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600;
            // its upper bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
            cp -= 0x10000;
            putUnit(out, 0xD800 + unsigned(cp >> 10));
            putUnit(out, 0xDC00 + unsigned(cp & 0x3FF));
        }
    }
    return out;
}

std::string encodedCommand(std::string_view script) {
    return platform::base64(utf16le(script));
}

std::vector<std::string> wizardArguments(std::string_view script) {
    return {"-NoProfile",      "-NonInteractive",     "-STA", "-WindowStyle", "Hidden",
            "-EncodedCommand", encodedCommand(script)};
}

std::vector<std::pair<std::string, std::string>> wizardEnvironment(const fs::path& setupExe,
                                                                   const fs::path& installDir) {
    return {{"TW_SETUP_EXE", pathText(setupExe)}, {"TW_SETUP_DIR", pathText(installDir)}};
}

tw::Status runPowerShellWizard(std::string_view script, const fs::path& setupExe,
                               const fs::path& installDir) {
    platform::ProcessOptions opts;
    opts.env = wizardEnvironment(setupExe, installDir);
    auto run = runTool("powershell.exe", wizardArguments(script), false, opts);
    if (run.error.empty()) return {};
    return Error{run.error};
}

}  // namespace tw::setup
