// dialog, ps, reg and the wizard start against stand-in programs on PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/crypto.hpp"
#include "setup/system/dialog.hpp"
#include "setup/system/ps.hpp"
#include "setup/system/reg.hpp"
#include "setup/wizard/wizard_start.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_dir.hpp"

// POSIX exposes the process environment as this array. The last wizard test reads it directly
// because getenv returns one value per name and would hide duplicates and their order.
extern char** environ;

namespace tw::setup {
namespace {

namespace fs = std::filesystem;
using test::FakeTools;
using test::ScopedEnv;
using test::TempDir;
using Args = std::vector<std::string>;

// Arguments with quotes, spaces, apostrophes, a line break and non-ASCII text
// must arrive as they were sent.
const std::string kAwkward = "C:\\Users\\O'Brien \"Q\"\\Tide Whistle\n\xE2\x80\x99x";

// A question maps zenity's exit status to the answer: 0 gives kAnswerYes, while 1 and 5 both give
// 7. Error and info boxes answer 1 whatever the status, as their rows with 0 and 1 show.
TEST(SetupDialog, ZenityKindFollowsTheStyle) {
    struct Case {
        unsigned style;
        int zenityExit;
        const char* kind;
        int answer;
    };
    const Case cases[] = {
        {kStyleQuestion, 0, "--question", kAnswerYes},
        {kStyleQuestion, 1, "--question", 7},
        {kStyleQuestion, 5, "--question", 7},
        {kStyleError, 0, "--error", 1},
        {kStyleError, 1, "--error", 1},
        {kStyleInfo, 0, "--info", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        FakeTools tools;
        tools.add("zenity", c.zenityExit);
        // The tags and the ampersand must reach zenity unescaped, which works because --no-markup
        // tells it to show the text literally.
        EXPECT_EQ(dialog("Remove <b>all</b> & " + kAwkward, "Cap & tion", c.style), c.answer);
        EXPECT_EQ(*tools.args("zenity"), (Args{c.kind, "--no-markup", "--title=Cap & tion",
                                               "--text=Remove <b>all</b> & " + kAwkward}));
    }
}

TEST(SetupDialog, WithoutZenityTheAnswerIsNo) {
    FakeTools tools;  // PATH holds nothing
    // Capturing has to start before the call, since the fallback prints the caption, a colon and
    // the text to stderr as one line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog("Remove TideWhistle Radio?", "TideWhistle Radio", kStyleQuestion), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TideWhistle Radio: Remove TideWhistle Radio?\n");
}

TEST(SetupPs, PassesFourArgumentsAndReportsOutput) {
    struct Case {
        int exit;
        std::string output;
        std::string error;  // "" = success
    };
    // On failure the program's output follows the status word for word, line ending included:
    // status 1 with "Exception: nope\r\n" gives "exit status 1: Exception: nope\r\n". Without
    // output the text still ends in ": ". On success the output is dropped.
    const Case cases[] = {
        {0, "ignored\n", ""},
        {1, "Exception: nope\r\n", "exit status 1: Exception: nope\r\n"},
        {3, "", "exit status 3: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        FakeTools tools;
        tools.add("powershell.exe", c.exit, c.output);
        auto s = ps("$s.TargetPath='" + kAwkward + "'");
        EXPECT_EQ(s.ok(), c.error.empty());
        if (!s) {
            EXPECT_EQ(s.error().text, c.error);
        }
        // The prefix turns PowerShell errors that would normally let the script go on into
        // terminating ones, so that a failed command shows up in the exit status. The script
        // itself follows unchanged as a single argument.
        EXPECT_EQ(*tools.args("powershell.exe"),
                  (Args{"-NoProfile", "-NonInteractive", "-Command",
                        "$ErrorActionPreference='Stop';$s.TargetPath='" + kAwkward + "'"}));
    }
}

TEST(SetupPs, MissingPowerShellIsAnError) {
    FakeTools tools;
    // Not taken from the current folder either.
    TempDir cwd;
    test::writeFile(cwd.path() / "powershell.exe", "#!/bin/sh\nexit 0\n");
    fs::permissions(cwd.path() / "powershell.exe", fs::perms::owner_all);
    // This PATH has three elements: the empty tools folder, an empty string and a dot. A POSIX
    // search reads the last two as the current folder, so an ordinary lookup would find and run
    // the file written above.
    ScopedEnv path("PATH", tools.dir().string() + "::.");
    auto old = fs::current_path();
    fs::current_path(cwd.path());
    auto s = ps("Write-Output 1");
    // The current folder belongs to the whole process, so it is put back before ASSERT_FALSE,
    // which leaves the test when it fails.
    fs::current_path(old);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text.find("powershell.exe"), std::string::npos);
    EXPECT_TRUE(s.error().text.ends_with(": "));
}

TEST(SetupReg, RunsRegExeFromPathAndDiscardsOutput) {
    for (int exit : {0, 1}) {
        FakeTools tools;
        tools.add("reg.exe", exit, "The operation completed successfully.\n");
        // The /d value carries its own quotation marks as data. They must arrive as part of the
        // argument and not be taken as quoting around it.
        const Args args{"add", "HKCU\\Software\\X",
                        "/v",  "UninstallString",
                        "/t",  "REG_SZ",
                        "/d",  "\"" + kAwkward + "\" --uninstall",
                        "/f"};
        auto s = reg(args);
        EXPECT_EQ(s.ok(), exit == 0);
        if (!s) {
            // The exact match also proves that the text reg.exe printed is not added to the error,
            // unlike with ps.
            EXPECT_EQ(s.error().text, "exit status 1");
        }
        EXPECT_EQ(*tools.args("reg.exe"), args);
    }
}

const std::string kKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TideWhistleRadio";

// Builds a complete add command for kKey. The closing /f allows overwriting, so calls with the
// same name replace the value instead of being refused.
Args add(const std::string& name, const std::string& data) {
    return {"add", kKey, "/v", name, "/t", "REG_SZ", "/d", data, "/f"};
}

TEST(SetupReg, StandInStoreKeepsValuesUnderTheConfigFolder) {
    FakeTools tools;  // no reg.exe on PATH
    TempDir config;
    // With no reg.exe to run, reg falls back to a store on disk below XDG_CONFIG_HOME. Pointing
    // that at the temporary folder keeps the test out of the real configuration.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    ASSERT_EQ(regStoreDir(), config.path() / "TideWhistleRadio" / "registry");

    ASSERT_TRUE(reg(add("DisplayName", "TideWhistle Radio")));
    ASSERT_TRUE(reg(add("UninstallString", "\"" + kAwkward + "\" --uninstall")));
    ASSERT_TRUE(reg(add("DisplayVersion", "0.2.0")));
    // /f overwrites in place; names compare without regard to case.
    ASSERT_TRUE(reg(add("displayversion", "0.3.0")));
    auto values = regStoreValues(*regStoreDir(), kKey);
    ASSERT_TRUE(values);
    // Four adds leave three values, because the last one differs from DisplayVersion in letter
    // case only. That entry keeps its place and its first spelling and takes the new data 0.3.0.
    // Values are listed in the order they were added, not sorted.
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0].name, "DisplayName");
    EXPECT_EQ((*values)[1].data, "\"" + kAwkward + "\" --uninstall");
    EXPECT_EQ((*values)[2].name, "DisplayVersion");
    EXPECT_EQ((*values)[2].data, "0.3.0");
    EXPECT_EQ((*values)[2].type, "REG_SZ");
    // The key reads the same whatever the letter case of its path.
    auto upper = regStoreValues(*regStoreDir(),
                                "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows"
                                "\\CurrentVersion\\Uninstall\\TIDEWHISTLERADIO");
    // HKEY_CURRENT_USER is the long name of HKCU, so the store has to match both spellings of the
    // root as well as the letter case.
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->size(), 3u);

    // With /v a delete removes one value, leaving two of the three. Without /v it removes the key,
    // after which reading it yields no list at all, while the folder of the root key stays.
    ASSERT_TRUE(reg({"delete", kKey, "/v", "DisplayName", "/f"}));
    EXPECT_EQ(regStoreValues(*regStoreDir(), kKey)->size(), 2u);
    ASSERT_TRUE(reg({"delete", kKey, "/f"}));
    EXPECT_FALSE(regStoreValues(*regStoreDir(), kKey));
    EXPECT_TRUE(fs::exists(config.path() / "TideWhistleRadio" / "registry" / "hkcu"));
}

TEST(SetupReg, StandInStoreRefusesLikeRegExe) {
    TempDir root;
    // One value is stored first, so that the checks after the loop can tell whether a refused
    // command changed anything. Calling regStore directly makes the result independent of PATH.
    ASSERT_TRUE(regStore(root.path(), add("DisplayName", "A")));
    const Args refused[] = {
        // Overwrite without /f would ask, and a hidden run cannot answer.
        {"add", kKey, "/v", "DisplayName", "/t", "REG_SZ", "/d", "B"},
        {"delete", kKey},
        {"delete", kKey + "\\Missing", "/f"},
        {"delete", kKey, "/v", "Missing", "/f"},
        {"add", "HKCU\\Software\\..\\..\\escape", "/v", "x", "/d", "y", "/f"},
        {"add", "HKCU\\Software\\a/b", "/v", "x", "/d", "y", "/f"},
        {"add", "HKCU\\Software\\\\x", "/v", "x", "/d", "y", "/f"},
        {"add", "NOPE\\Software", "/v", "x", "/d", "y", "/f"},
        {"add", kKey, "/v", "x", "/t", "REG_WHATEVER", "/d", "y", "/f"},
        {"add", kKey, "/bogus", "/f"},
        // A missing key is not found; value queries are not stood in for.
        {"query", kKey + "\\Missing"},
        {"query", kKey, "/v", "DisplayName"},
        {"add"},
        {},
    };
    for (const auto& args : refused) {
        // Calling back() on an empty vector is undefined, so the case without arguments gets an
        // empty label.
        SCOPED_TRACE(args.empty() ? "" : args.back());
        auto s = regStore(root.path(), args);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "exit status 1");
    }
    auto values = regStoreValues(root.path(), kKey);
    ASSERT_TRUE(values);
    // Still one value, and still "A": neither the add without /f nor the adds of "x" left a trace.
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ((*values)[0].data, "A");
    // Querying a key that exists succeeds, which shows that the refused query for "Missing" failed
    // because of the key and not the verb.
    EXPECT_TRUE(regStore(root.path(), {"query", kKey}));
    EXPECT_FALSE(fs::exists(root.path().parent_path() / "escape"));
    EXPECT_FALSE(fs::exists(root.path() / "hkcu" / "escape"));
}

TEST(SetupWizardStart, ScriptIsUtf16LittleEndianThenBase64) {
    // The length is passed because the expected bytes contain NULs, at which a plain C string
    // would end.
    EXPECT_EQ(utf16le("Az"), std::string("A\0z\0", 4));
    // U+00E9, U+2019 and U+1F4FB (a surrogate pair).
    EXPECT_EQ(utf16le("\xC3\xA9\xE2\x80\x99\xF0\x9F\x93\xBB"),
              std::string("\xE9\x00\x19\x20\x3D\xD8\xFB\xDC", 8));
    // Malformed bytes become U+FFFD.
    EXPECT_EQ(utf16le("\xC3"), std::string("\xFD\xFF", 2));
    EXPECT_EQ(encodedCommand("exit 0"), "ZQB4AGkAdAAgADAA");
    EXPECT_EQ(encodedCommand(""), "");
    EXPECT_EQ(wizardArguments("exit 0"),
              (Args{"-NoProfile", "-NonInteractive", "-STA", "-WindowStyle", "Hidden",
                    "-EncodedCommand", "ZQB4AGkAdAAgADAA"}));
}

// Entries of an environment list named name (compared without regard to case).
std::vector<std::string> entriesNamed(const std::vector<std::string>& env, std::string name) {
    std::vector<std::string> out;
    for (const auto& e : env) {
        auto n = e.substr(0, e.find('='));
        // The sizes are compared first because std::equal takes its length from the first range
        // and would read past a shorter name. Whole entries are returned, so a duplicate shows up
        // as a second element.
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            out.push_back(e);
    }
    return out;
}

TEST(SetupWizardStart, PowerShellGetsTheSevenArgumentsAndTheTwoVariables) {
    for (int exit : {0, 1}) {
        FakeTools tools;
        tools.add("powershell.exe", exit);
        // A stale value is already in the environment. The child must see only the new one, while
        // the unrelated TIDE_KEEP has to pass through untouched.
        ScopedEnv inherited("TW_SETUP_EXE", "/stale/setup");
        ScopedEnv other("TIDE_KEEP", "kept");
        // 4508 characters become 9016 bytes of UTF-16 and 12,024 characters of base64, so this
        // also covers a long argument.
        const std::string script(4508, 'x');
        auto s =
            runPowerShellWizard(script, "/dl/" + kAwkward, "/home/u/Programs/TideWhistleRadio");
        EXPECT_EQ(s.ok(), exit == 0);
        EXPECT_EQ(*tools.args("powershell.exe"), wizardArguments(script));
        // The base64 decodes back to the script as UTF-16LE.
        EXPECT_EQ(tools.args("powershell.exe")->back(), platform::base64(utf16le(script)));
        auto env = tools.env("powershell.exe");
        EXPECT_EQ(entriesNamed(env, "TW_SETUP_EXE"), (Args{"TW_SETUP_EXE=/dl/" + kAwkward}));
        EXPECT_EQ(entriesNamed(env, "TW_SETUP_DIR"),
                  (Args{"TW_SETUP_DIR=/home/u/Programs/TideWhistleRadio"}));
        EXPECT_EQ(entriesNamed(env, "TIDE_KEEP"), (Args{"TIDE_KEEP=kept"}));
    }
    FakeTools none;
    EXPECT_FALSE(runPowerShellWizard("exit 0", "/dl/setup", "/dir"));
}

// Linux keeps names that differ in case as separate variables, whereas Windows treats them as one.
// Every old spelling therefore has to go, or a Windows program could pick up a stale path.
TEST(SetupWizardStart, ExportedVariablesReplaceInheritedNamesOfAnyCase) {
    ScopedEnv a("tw_setup_exe", "/stale/lower");
    ScopedEnv b("Tw_Setup_Dir", "/stale/mixed");
    ScopedEnv c("TW_SETUP_EXE", "/stale/upper");
    ScopedEnv restoreDir("TW_SETUP_DIR", std::nullopt);
    exportWizardEnvironment("/dl/setup", "/home/u/Programs/TideWhistleRadio");
    std::vector<std::string> env;
    // The array ends with a null pointer. It is read after the export because changing the
    // environment may move it.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    EXPECT_EQ(entriesNamed(env, "TW_SETUP_EXE"), (Args{"TW_SETUP_EXE=/dl/setup"}));
    EXPECT_EQ(entriesNamed(env, "TW_SETUP_DIR"),
              (Args{"TW_SETUP_DIR=/home/u/Programs/TideWhistleRadio"}));
    // Appended last, in this order, so a child sees them after everything else.
    ASSERT_GE(env.size(), 2u);
    EXPECT_EQ(env[env.size() - 2], "TW_SETUP_EXE=/dl/setup");
    EXPECT_EQ(env.back(), "TW_SETUP_DIR=/home/u/Programs/TideWhistleRadio");
}

}  // namespace
}  // namespace tw::setup
