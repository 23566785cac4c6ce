/*
 * Examines the wizard's PowerShell script purely as text, so it can be checked on a system that
 * cannot run it. The tests search for required literals, follow the order in which controls are
 * added, scan brackets and event handlers, and measure the encoded command line. They share the
 * script() accessor and no other state, so they can run in any order. The length test relies on
 * the script being ASCII, which the first test establishes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.hpp"
#include "setup/wizard/wizard_script.hpp"

namespace {

std::string_view script() {
    return tw::setup::wizardScript();
}

TEST(SetupInstallWizardScript, IsAsciiOnly) {
    ASSERT_FALSE(script().empty());
    for (std::size_t i = 0; i < script().size(); ++i) {
        // char may be signed, in which case a byte such as 0xE2 would be negative and be reported
        // as -30 instead of 226.
        unsigned char c = static_cast<unsigned char>(script()[i]);
        ASSERT_TRUE(c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7F))
            << "byte " << int(c) << " at " << i;
    }
}

TEST(SetupInstallWizardScript, HoldsEveryText) {
    const char* texts[] = {
        "'TideWhistle Radio Setup'",
        "'Install TideWhistle Radio'",
        "'Set up TideWhistle Radio on your computer. Your existing favorites and settings will be "
        "kept.'",
        "'Install location'",
        "'Create a desktop shortcut'",
        "'Launch TideWhistle Radio'",
        "'Install'",
        "'Cancel'",
        "'Installing TideWhistle Radio'",
        "'Please keep this window open while Setup prepares the application and its audio "
        "components.'",
        "'Setup could not start. Please try again.'",
        "'Setup'",
        "'Installation complete'",
        "'TideWhistle Radio is ready to use.'",
        "'Finish'",
        "'Installation could not be completed. You can try again.'",
        "'Installation failed.'",
        "'TideWhistle Radio'",
        "'TideWhistle Radio.exe'",
        "'TWSetup-'",
        "'.txt'",
        "ToString('N')",
        "'--install '",
        "$env:TW_SETUP_EXE",
        "$env:TW_SETUP_DIR",
        "'Segoe UI', 10",
        "'Segoe UI', 19",
        "Interval = 250",
        "MarqueeAnimationSpeed = 25",
        "Size(550, 340)",
        "AutoScaleMode]::Dpi",
        "FormBorderStyle]::FixedDialog",
        "MaximizeBox = $false",
        "MinimizeBox = $false",
        "FormStartPosition]::CenterScreen",
        "Color]::White",
        "Color]::Gainsboro",
        "EnableVisualStyles()",
        "ReadOnly = $true",
        "ProgressBarStyle]::Marquee",
        "$form.AcceptButton = $next",
        "$form.CancelButton = $cancel",
        "$e.Cancel = $true",
        "ShowDialog()",
        "$ErrorActionPreference = 'Stop'",
        "UseShellExecute = $false",
        "CreateNoWindow = $true",
        "MessageBoxIcon]::Error",
        "Start-Process",
    };
    // The quotes are part of most search texts, so 'Setup' has to exist as a literal of its own
    // and is not satisfied by the end of 'TideWhistle Radio Setup'.
    for (const char* t : texts) EXPECT_NE(script().find(t), std::string::npos) << t;
}

TEST(SetupInstallWizardScript, ControlsHaveTheirBounds) {
    // Both check boxes have the same bounds, so the variable name is what tells them apart. The
    // right edges agree: 25 + 500 and 420 + 105 are both 525.
    const char* controls[] = {
        "$head = Add-Control 'Label' 24 23 500 38 ",
        "$desc = Add-Control 'Label' 25 76 500 55 ",
        "$dest = Add-Control 'Label' 25 142 500 23 ",
        "$path = Add-Control 'TextBox' 25 168 500 26 $dir",
        "$desktop = Add-Control 'CheckBox' 25 209 490 28 ",
        "$launch = Add-Control 'CheckBox' 25 209 490 28 ",
        "$progress = Add-Control 'ProgressBar' 25 170 500 19 ",
        "$line = Add-Control 'Label' 0 278 550 1 ",
        "$next = Add-Control 'Button' 310 295 105 30 ",
        "$cancel = Add-Control 'Button' 420 295 105 30 ",
    };
    std::size_t last = 0;
    for (const char* c : controls) {
        auto at = script().find(c);
        ASSERT_NE(at, std::string::npos) << c;
        // Each search starts at the beginning of the script, so comparing positions is what
        // enforces the order of the list.
        EXPECT_GT(at, last) << "added out of order: " << c;
        last = at;
    }
}

// Braces and parentheses outside string literals pair up; a slip here would
// only show on Windows as a wizard that does not start.
TEST(SetupInstallWizardScript, BracketsBalance) {
    std::string stack;
    char quote = 0;
    int line = 1;
    for (char c : script()) {
        if (c == '\n') ++line;
        // Brackets within a literal are skipped. A doubled quote inside a literal needs no special
        // case: the first one closes it and the second opens it again at once.
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '{' || c == '(' || c == '[') {
            stack.push_back(c);
        } else if (c == '}' || c == ')' || c == ']') {
            char open = c == '}' ? '{' : c == ')' ? '(' : '[';
            // back() on an empty stack is undefined, so this check comes first and ends the test
            // on a stray closer. For "([)]" the next check fails at the ")", because "[" is on
            // top.
            ASSERT_FALSE(stack.empty()) << "line " << line;
            ASSERT_EQ(stack.back(), open) << "line " << line;
            stack.pop_back();
        }
    }
    EXPECT_EQ(quote, 0);
    EXPECT_TRUE(stack.empty());
}

// An error that leaves a Windows Forms event handler brings up .NET's crash
// dialog instead of ending the script; every handler's body runs guarded,
// and a guarded failure makes the script's status non-zero.
TEST(SetupInstallWizardScript, EveryEventHandlerIsGuarded) {
    const std::string_view s = script();
    int handlers = 0;
    for (auto at = s.find(".Add_"); at != std::string_view::npos; at = s.find(".Add_", at + 1)) {
        ++handlers;
        auto open = s.find("({", at);
        ASSERT_NE(open, std::string_view::npos);
        // Skips the "({" that opens the handler. What remains, after spaces and an optional
        // parameter list, must begin with the guard.
        std::string_view body = s.substr(open + 2);
        while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
        // Cuts at the first closing parenthesis, so a handler's parameter list must not contain
        // parentheses itself.
        if (body.substr(0, 6) == "param(") body.remove_prefix(body.find(')') + 1);
        while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
        const auto line = s.substr(at, s.find('\n', at) - at);
        // 16 is the length of "Invoke-Guarded {", brace included.
        EXPECT_EQ(body.substr(0, 16), "Invoke-Guarded {") << line;
    }
    EXPECT_EQ(handlers, 4);  // closing, Cancel, Install/Finish, timer
    EXPECT_NE(s.find("if ($script:failed) { exit 1 }\nexit 0\n"), std::string_view::npos);
}

// Windows limits a command line to 32,767 characters including the final NUL.
TEST(SetupInstallWizardScript, EncodedFormFitsOneCommandLine) {
    std::string utf16;
    // Adding a NUL after each byte is correct UTF-16LE for ASCII only. The size grows by 8/3:
    // 3,000 characters become 6,000 bytes and then 8,000 characters of base64.
    for (char c : script()) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    std::string encoded = tw::platform::base64(utf16);
    std::string commandLine =
        "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NoProfile "
        "-NonInteractive -STA -WindowStyle Hidden -EncodedCommand " +
        encoded;
    EXPECT_LT(commandLine.size() + 1, 32767u);
}

}  // namespace
