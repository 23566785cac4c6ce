#pragma once
// The current user's registry through reg.exe. On Linux, where there is no
// registry, a small file store under the config folder stands in for
// reg.exe: it implements "reg add KEY /v NAME /t TYPE /d DATA /f",
// "reg delete KEY [/v NAME] /f" and "reg query KEY".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tw::setup {

// Runs reg.exe hidden with args, discards its output and returns the run
// error (failure to start, or "exit status N"). On Linux a reg.exe on PATH is
// used when there is one, else the file store in regStoreDir().
tw::Status reg(const std::vector<std::string>& args);

// Whether the key exists, through "reg query KEY" (status 0: it does, 1: it
// does not); an error when reg.exe could not tell.
Result<bool> regKeyExists(const std::string& key);

// The data of one string value of a key of HKCU ("HKCU\\..."): nullopt when
// the key or the value is missing, an error when the registry could not be
// read. Read directly on Windows (reg.exe prints its answers in the console's
// code page); on Linux from the file store.
Result<std::optional<std::string>> regValue(const std::string& key, const std::string& name);

// The file store's root folder (config dir + "TideWhistleRadio/registry"),
// nullopt when the config folder is unknown.
std::optional<std::filesystem::path> regStoreDir();

// Carries out a reg.exe command line on the store under root. Failures read
// "exit status 1", as reg.exe reports them.
tw::Status regStore(const std::filesystem::path& root, const std::vector<std::string>& args);

struct RegValue {
    std::string name;  // "" for the key's default value
    std::string type;  // "REG_SZ", ...
    std::string data;
};
// The values of key in the store in the order first written; nullopt when the
// key does not exist.
std::optional<std::vector<RegValue>> regStoreValues(const std::filesystem::path& root,
                                                    const std::string& key);

}  // namespace tw::setup
