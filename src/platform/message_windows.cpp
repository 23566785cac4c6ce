/*
 * Shows the message by running PowerShell with a short script that opens a Windows Forms message
 * box; psQuoted turns both texts into string literals of that script.
 */
#include "platform/message.hpp"
#include "platform/process.hpp"

namespace tw::platform {

namespace {
// A single-quoted PowerShell string: every kind of single quote is doubled.
std::string psQuoted(const std::string& text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\'') {
            out.push_back('\'');
        } else if (i + 2 < text.size() && (unsigned char)text[i] == 0xE2 &&
                   (unsigned char)text[i + 1] == 0x80 && (unsigned char)text[i + 2] >= 0x98 &&
                   (unsigned char)text[i + 2] <= 0x9B) {
            // U+2018..U+201B
            out.append(text, i + 1, 2);
            // The lead byte went out at the top of the loop and the two after it just now; this
            // adds the whole character again. So E2 80 99 comes out twice, and i then skips the
            // two bytes already copied.
            out.append(text, i, 3);
            i += 2;
        }
    }
    out.push_back('\'');
    return out;
}
}  // namespace

void showPlayerMessage(const std::string& text, const std::string& title) {
    auto powershell = findOnPath("powershell.exe");
    if (!powershell) return;
    (void)runAndWait(*powershell,
                     {"-NoProfile", "-Command",
                      "Add-Type -AssemblyName System.Windows.Forms; "
                      "[System.Windows.Forms.MessageBox]::Show(" +
                          psQuoted(text) + "," + psQuoted(title) + ")"},
                     {}, false);
}

}  // namespace tw::platform
