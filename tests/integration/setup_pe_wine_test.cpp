// The Windows loader's view of a stamped executable, through Wine: a small
// program finds its own icon group and images with the resource functions of
// kernel32 and user32 and builds an icon from the best image. Skips when Wine
// is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/pe/exe_icon.hpp"
#include "setup_icon_images.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;

using tw::test::Ran;
using tw::test::run;

using tw::test::quote;

// Looks for a command on PATH first, wine64 before wine, then for a binary at a fixed path. An
// empty result means none was found, and the test turns that into a skip.
std::string wine() {
    for (const char* c : {"wine64", "wine"})
        if (run(std::string("command -v ") + c + " >/dev/null 2>&1").status == 0) return c;
    if (fs::exists("/usr/lib/wine/wine64")) return "/usr/lib/wine/wine64";
    return "";
}

// Prints its findings as plain lines for the test to compare. The group resource is a 6-byte
// header followed by 14-byte entries, with the image size at offset 8 of an entry and the icon id
// at offset 12. Each icon line shows the size of the resource found and then the size its entry
// records, so a mismatch between the two is visible.
const char* kProbe = R"(#include <windows.h>
#include <stdio.h>
int main(void) {
  HMODULE m = GetModuleHandleW(NULL);
  HRSRC g = FindResourceExW(m, (LPCWSTR)RT_GROUP_ICON, MAKEINTRESOURCEW(1), 0);
  if (!g) { printf("no group\n"); return 1; }
  BYTE* gd = (BYTE*)LockResource(LoadResource(m, g));
  int n = gd[4] | gd[5] << 8;
  printf("group %lu %d\n", SizeofResource(m, g), n);
  for (int i = 0; i < n; i++) {
    WORD id = *(WORD*)(gd + 6 + 14 * i + 12);
    HRSRC r = FindResourceExW(m, (LPCWSTR)RT_ICON, MAKEINTRESOURCEW(id), 0);
    BYTE* d = r ? (BYTE*)LockResource(LoadResource(m, r)) : NULL;
    printf("icon %u %lu %lu %s\n", id, r ? SizeofResource(m, r) : 0, *(DWORD*)(gd + 6 + 14 * i + 8),
           d && d[1] == 'P' && d[2] == 'N' && d[3] == 'G' ? "png" : "other");
  }
  int best = LookupIconIdFromDirectoryEx(gd, TRUE, 32, 32, LR_DEFAULTCOLOR);
  HRSRC r = FindResourceExW(m, (LPCWSTR)RT_ICON, MAKEINTRESOURCEW(best), 0);
  HICON h = r ? CreateIconFromResourceEx((BYTE*)LockResource(LoadResource(m, r)),
                                         SizeofResource(m, r), TRUE, 0x00030000, 32, 32, 0) : NULL;
  HRSRC own = FindResourceExW(m, (LPCWSTR)RT_RCDATA, MAKEINTRESOURCEW(7), MAKELANGID(9, 1));
  printf("best %d %s; own %s\n", best, h ? "icon" : "none",
         own ? (char*)LockResource(LoadResource(m, own)) : "none");
  return 0;
}
)";

TEST(ExeIconUnderWine, TheLoaderFindsTheStampedIcons) {
    const std::string w = wine();
    if (w.empty()) GTEST_SKIP() << "Wine is not installed";
    test::TempDir dir;
    const fs::path d = dir.path();
    test::writeFile(d / "probe.c", kProbe);
    test::writeFile(d / "own.rc", "LANGUAGE 9, 1\n7 RCDATA { \"english\\0\" }\n");
    const std::string cc = "x86_64-w64-mingw32-gcc-posix ";
    // The two programs differ on purpose: plain.exe keeps its debug data and is linked without
    // own.rc, while own.exe is stripped and already carries RCDATA 7, which stamping has to
    // preserve.
    Ran built = run("cd " + quote(d) + " && " + cc + "-g -o plain.exe probe.c && " +
                    "x86_64-w64-mingw32-windres own.rc -O coff -o own.o && " + cc +
                    "-s -o own.exe probe.c own.o 2>&1");
    ASSERT_EQ(built.status, 0) << built.out;

    const std::string three = test::makeIco({16, 32, 48});
    const std::string one = test::makeIco({32});
    // Reads the size of image i from the ICO directory, whose entries are 16 bytes long, unlike
    // the 14 of the group resource. For i = 1 the field starts at 6 + 16 + 8 = 30. The low three
    // little-endian bytes are used, and the casts keep bytes above 127 from turning negative.
    auto size = [](const std::string& ico, int i) {
        std::size_t at = 6 + 16 * std::size_t(i) + 8;
        return std::to_string(std::uint8_t(ico[at]) | std::uint8_t(ico[at + 1]) << 8 |
                              std::uint8_t(ico[at + 2]) << 16);
    };
    // Three images give a group of 6 + 3 * 14 = 48 bytes, and the 32-pixel one has id 2. The
    // second case stamps twice and still expects one image in 20 bytes, so a repeated stamp must
    // replace the icons, not add to them.
    struct Case {
        const char* exe;
        const std::string& ico;
        int stamps;
        std::string want;
    } cases[] = {
        {"plain.exe", three, 1,
         "group 48 3\nicon 1 " + size(three, 0) + " " + size(three, 0) + " png\nicon 2 " +
             size(three, 1) + " " + size(three, 1) + " png\nicon 3 " + size(three, 2) + " " +
             size(three, 2) + " png\nbest 2 icon; own none\n"},
        {"own.exe", one, 2,
         "group 20 1\nicon 1 " + size(one, 0) + " " + size(one, 0) +
             " png\nbest 1 icon; own english\n"},
    };
    // A prefix inside the temporary directory keeps the run away from the user's own Wine setup.
    const std::string env = "WINEPREFIX=" + quote(d / "prefix") + " WINEDEBUG=-all ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        for (int i = 0; i < c.stamps; ++i) ASSERT_TRUE(setExeIcon(d / c.exe, c.ico).ok());
        Ran r = run("cd " + quote(d) + " && " + env + w + " " + c.exe + " 2>/dev/null");
        EXPECT_EQ(r.status, 0);
        // The Windows C runtime writes each newline as CR LF, so the CRs are dropped before
        // comparing.
        std::string out;
        for (char ch : r.out)
            if (ch != '\r') out += ch;
        EXPECT_EQ(out, c.want);
    }
    // The Wine server can outlive the program it served, so it is stopped before the temporary
    // directory goes. The variables are repeated because a shell assignment covers just the one
    // command after it.
    run(env + "wineserver -k >/dev/null 2>&1 || " + env +
        "/usr/lib/wine/wineserver -k >/dev/null 2>&1");
}

}  // namespace
}  // namespace tw::setup
