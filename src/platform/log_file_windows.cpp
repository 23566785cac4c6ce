/*
 * Carries the log's HANDLE as a long long, with -1 for none, which is also the value of
 * INVALID_HANDLE_VALUE.
 */
#include <windows.h>

#include "platform/log_file.hpp"

namespace tw::platform {

long long openLogFile(const std::filesystem::path& path) {
    // Append-only access: every write lands at the end, also beside other
    // processes appending to the same log.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return reinterpret_cast<long long>(h);
}

void closeLogFile(long long handle) {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void writeLog(long long handle, std::string_view data) {
    HANDLE target =
        handle != -1 ? reinterpret_cast<HANDLE>(handle) : ::GetStdHandle(STD_ERROR_HANDLE);
    // A process without a console may have no standard error; the text is then dropped.
    if (!target || target == INVALID_HANDLE_VALUE) return;
    std::size_t off = 0;
    while (off < data.size()) {
        DWORD n = 0;
        if (!::WriteFile(target, data.data() + off, DWORD(data.size() - off), &n, nullptr) ||
            n == 0)
            break;
        // WriteFile reports how many bytes it took, so the loop resumes right after them until
        // data is used up.
        off += n;
    }
}

}  // namespace tw::platform
