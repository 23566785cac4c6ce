// The Unicode entry point of every Windows program (linked with -municode):
// the arguments arrive as UTF-16 and are handed to the program's ordinary
// main as UTF-8, the text form used everywhere else.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide.hpp"

// The program's own main, whatever parameters it declares; main's symbol
// carries no C++ decoration.
extern "C" int twProgramMain(int argc, char** argv) __asm__("main");

extern "C" int wmain(int argc, wchar_t** argv) {
    // Before anything loads a DLL at run time: DLLs are looked up in System32
    // only, never in the program's own folder (often Downloads, where anyone
    // could have left a DLL of a system name). The DLLs the program uses
    // beyond the KnownDLLs are delay-loaded (cmake/WindowsDeps.cmake), so
    // this covers every one of them.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(tw::platform::narrow(argv[i]));
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    return twProgramMain(argc, ptrs.data());
}
