/* Tells the processes of one program that the session ends, as Windows does
 * at log-off: WM_QUERYENDSESSION, then WM_ENDSESSION, sent to each of their
 * top-level windows (hidden ones too). Usage: end_session <exe file name>.
 * Exit status 0 when at least one window got the messages, 1 when the
 * program has no top-level window. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static const wchar_t* wanted;
static int told;

static int isWanted(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return 0;
    wchar_t path[MAX_PATH];
    DWORD n = MAX_PATH;
    int match = 0;
    if (QueryFullProcessImageNameW(p, 0, path, &n)) {
        const wchar_t* name = wcsrchr(path, L'\\');
        match = _wcsicmp(name ? name + 1 : path, wanted) == 0;
    }
    CloseHandle(p);
    return match;
}

static BOOL CALLBACK onWindow(HWND hwnd, LPARAM unused) {
    (void)unused;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() || !isWanted(pid)) return TRUE;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                        &answer);
    SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                        &answer);
    ++told;
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    wanted = argv[1];
    EnumWindows(onWindow, 0);
    printf("%d window(s) told\n", told);
    return told ? 0 : 1;
}
