#include <cstdlib>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "setup/wizard/wizard_start.hpp"

extern char** environ;

namespace tw::setup {

void exportWizardEnvironment(const std::filesystem::path& setupExe,
                             const std::filesystem::path& installDir) {
    const auto entries = wizardEnvironment(setupExe, installDir);
    // Windows compares variable names without regard to case; so does the
    // wizard's view here, so a differently cased inherited name cannot shadow.
    std::vector<std::string> stale;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        const auto eq = entry.find('=');
        const std::string_view name = entry.substr(0, eq);
        for (const auto& [want, value] : entries)
            if (iequals(name, want)) stale.emplace_back(name);
    }
    for (const auto& name : stale) ::unsetenv(name.c_str());
    for (const auto& [name, value] : entries) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace tw::setup
