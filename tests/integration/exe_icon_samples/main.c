// The program inside every sample executable: a window call, so that the
// import table is not empty.
#include <windows.h>

int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
    MessageBoxW(0, L"TideWhistle", L"test", MB_OK);
    return 0;
}
