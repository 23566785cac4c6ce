/* A DLL that someone left beside a downloaded program under a system DLL's
 * name (the Wine tests copy it as bcrypt.dll and crypt32.dll). Loaded, it
 * appends its own path and a line feed to the file named by
 * TW_PLANTED_RECORD, so that a test sees whether it ran. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t record[MAX_PATH], name[MAX_PATH];
    if (!GetEnvironmentVariableW(L"TW_PLANTED_RECORD", record, MAX_PATH)) return TRUE;
    DWORD n = GetModuleFileNameW(self, name, MAX_PATH);
    HANDLE f = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return TRUE;
    char utf8[4 * MAX_PATH];
    int len = WideCharToMultiByte(CP_UTF8, 0, name, (int)n, utf8, sizeof utf8 - 1, NULL, NULL);
    utf8[len++] = '\n';
    DWORD written = 0;
    WriteFile(f, utf8, (DWORD)len, &written, NULL);
    CloseHandle(f);
    return TRUE;
}
