/*
 * Checks the text of the Linux desktop entry and the folders where the shortcuts go. The folder
 * lookups depend on environment variables, so the tests point HOME and the XDG variables at a
 * temporary folder and put the old values back when each scope ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "setup/install/shortcuts_desktop.hpp"
#include "support/temp_dir.hpp"

namespace {

using tw::setup::desktopEntry;

TEST(SetupInstallDesktopEntry, QuotesAndEscapesPaths) {
    // Exec is escaped twice, once for its quotes and once as a string value: $ becomes \\$ and one
    // backslash becomes four. A percent sign is doubled because it starts a field code. Path and
    // Icon keep spaces and apostrophes as they are.
    tw::setup::ShortcutTarget t{"/home/a b/it's $HOME/\"x\"/100%/back\\slash/tidewhistle-radio",
                                "/home/a b/it's", "/home/a b/it's/brand.ico"};
    EXPECT_EQ(desktopEntry(t),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=TideWhistle Radio\n"
              "Exec=\"/home/a b/it's "
              "\\\\$HOME/\\\\\"x\\\\\"/100%%/back\\\\\\\\slash/tidewhistle-radio\"\n"
              "Path=/home/a b/it's\n"
              "Icon=/home/a b/it's/brand.ico\n"
              "Terminal=false\n"
              "Categories=AudioVideo;Audio;Player;\n");
}

// Sets or unsets a variable for one scope and restores it at the end, including the state of not
// being set. It keeps only the pointer to the name, so that must outlive the object.
class ScopedVar {
  public:
    ScopedVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* v = getenv(name)) old_ = v;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SetupInstallDesktopEntry, Folders) {
    tw::test::TempDir tmp;
    auto home = tmp.path() / "home";
    auto config = tmp.path() / "config";
    ScopedVar h("HOME", home.string());
    ScopedVar c("XDG_CONFIG_HOME", config.string());
    {
        ScopedVar d("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(tw::setup::applicationsFolder(), home / ".local/share/applications");
    }
    {
        ScopedVar d("XDG_DATA_HOME", (tmp.path() / "data").string());
        EXPECT_EQ(tw::setup::applicationsFolder(), tmp.path() / "data/applications");
    }
    struct Case {
        const char* userDirs;  // nullptr: no user-dirs.dirs
        std::filesystem::path desktop;
    };
    // Desktop under HOME is the fallback for a missing file, a missing key, a value that is just
    // the home folder, and a value without quotes.
    const Case cases[] = {
        {nullptr, home / "Desktop"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home / "Desktop"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home / "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home / "Desktop"},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", home / "Desktop"},
    };
    for (const auto& k : cases) {
        // Clears the file of the previous case, so that each case sees only its own.
        std::filesystem::remove_all(config);
        if (k.userDirs) tw::test::writeFile(config / "user-dirs.dirs", k.userDirs);
        EXPECT_EQ(tw::setup::desktopFolder(), k.desktop) << (k.userDirs ? k.userDirs : "(none)");
    }
}

}  // namespace
