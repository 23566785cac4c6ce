/* A stand-in for an outside Windows program. It appends one record to the
 * file named by TW_FAKE_RECORD: its raw command line, then each argument as
 * the C runtime split it, one per line, then "--env--" and NAME=value for each
 * variable named in TW_FAKE_SHOW_ENV (separated by ';', found without regard
 * to case as Windows does), then a line "--end--". It exits with
 * the number in TW_FAKE_EXIT (default 0). TW_FAKE_OUTPUT, when set, is written
 * to standard output first. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void putUtf8(FILE* f, const wchar_t* s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, NULL, 0, NULL, NULL);
    char* buf = malloc((size_t)n);
    WideCharToMultiByte(CP_UTF8, 0, s, -1, buf, n, NULL, NULL);
    fputs(buf, f);
    free(buf);
}

int wmain(int argc, wchar_t** argv) {
    const wchar_t* out = _wgetenv(L"TW_FAKE_OUTPUT");
    if (out) {
        putUtf8(stdout, out);
        fflush(stdout);
    }
    const wchar_t* record = _wgetenv(L"TW_FAKE_RECORD");
    if (record) {
        FILE* f = _wfopen(record, L"ab");
        if (f) {
            putUtf8(f, GetCommandLineW());
            fputs("\n", f);
            for (int i = 1; i < argc; ++i) {
                putUtf8(f, argv[i]);
                fputs("\n", f);
            }
            fputs("--env--\n", f);
            const wchar_t* show = _wgetenv(L"TW_FAKE_SHOW_ENV");
            if (show) {
                const wchar_t* n = show;
                while (*n) {
                    const wchar_t* end = wcschr(n, L';');
                    size_t len = end ? (size_t)(end - n) : wcslen(n);
                    wchar_t name[256];
                    if (len > 255) len = 255;
                    wmemcpy(name, n, len);
                    name[len] = 0;
                    const wchar_t* v = _wgetenv(name);
                    putUtf8(f, name);
                    fputs("=", f);
                    if (v) putUtf8(f, v);
                    fputs("\n", f);
                    n += len;
                    if (*n == L';') ++n;
                }
            }
            fputs("--end--\n", f);
            fclose(f);
        }
    }
    const wchar_t* code = _wgetenv(L"TW_FAKE_EXIT");
    return code ? _wtoi(code) : 0;
}
