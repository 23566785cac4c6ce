/*
 * Starts programs through CreateProcessW. create builds the quoted command line and the
 * environment block for both callers: startDetached passes no handles and lets the process handle
 * go, while runAndWait passes NUL as input and a pipe or NUL as output. runAndWait then drains the
 * pipe before it waits for the exit code.
 */
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "core/strings.hpp"
#include "platform/command_line.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

namespace {

// Owns one handle. Both null and INVALID_HANDLE_VALUE count as empty, since Windows calls use
// either to report failure.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE v) : h(v) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE v = nullptr) {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = v;
    }
};

// The ordinal comparison goes by character codes and not by the user's language, so names match
// alike on every system.
bool sameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), int(a.size()), b.data(),
                                                          int(b.size()), TRUE) == CSTR_EQUAL;
}

// The current environment with the options' entries replacing variables of
// the same name (compared without regard to case), as a Unicode block.
std::wstring environmentBlock(const ProcessOptions& opts) {
    std::vector<std::wstring> entries;
    if (wchar_t* env = ::GetEnvironmentStringsW()) {
        // The block is a run of null-ended strings closed by an empty one; each step passes a
        // string and its null.
        for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
        ::FreeEnvironmentStringsW(env);
    }
    for (const auto& [name, value] : opts.env) {
        std::wstring wname = widen(name);
        std::erase_if(entries, [&](const std::wstring& e) {
            // Entries such as "=C:=C:\" keep their leading '='.
            auto eq = e.find(L'=', 1);
            // Searching from index 1 gives that entry the name =C: rather than an empty one.
            // Path=C:\bin has the name Path, which an option called PATH replaces.
            return eq != std::wstring::npos && sameName(std::wstring_view(e).substr(0, eq), wname);
        });
        entries.push_back(wname + L"=" + widen(value));
    }
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block.push_back(L'\0');
    }
    // A second null in a row closes the block: A=1, null, B=2, null, null.
    block.push_back(L'\0');
    return block;
}

// The started process's handle, owned.
using Started = std::shared_ptr<void>;

Result<Started> create(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const ProcessOptions& opts, HANDLE in, HANDLE out, bool inherit) {
    // Kept in a string of its own because CreateProcessW may write into the command line it is
    // given.
    std::wstring cmd = widen(commandLine(narrow(program.native()), args));
    std::wstring envBlock = environmentBlock(opts);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    if (opts.hidden) {
        si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = SW_HIDE;
    }
    // Only the standard handles are inherited, never other handles of this
    // process (sockets of the server, files of other threads).
    std::vector<char> attrs;
    // The attribute list keeps a pointer to this array and no copy, so the array has to live until
    // the process is created.
    HANDLE inherited[2] = {in, out};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (inherit) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = in;
        si.StartupInfo.hStdOutput = out;
        si.StartupInfo.hStdError = out;
        // The first call fails on purpose and only reports the size needed; the second sets the
        // list up inside attrs, which must not be resized after that.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attrs.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.data());
        // With NUL as both input and output the list counts one handle, since the same handle must
        // not be listed twice.
        if (::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
            ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                        in == out ? sizeof(HANDLE) : sizeof inherited, nullptr,
                                        nullptr)) {
            si.lpAttributeList = list;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    PROCESS_INFORMATION pi{};
    BOOL ok =
        ::CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                         flags, envBlock.data(), nullptr, &si.StartupInfo, &pi);
    // Saved here and put back after the cleanup, which could overwrite it before the error message
    // is built.
    DWORD err = ::GetLastError();
    if (si.lpAttributeList) ::DeleteProcThreadAttributeList(si.lpAttributeList);
    ::SetLastError(err);
    if (!ok) return lastError("start " + narrow(program.native()));
    ::CloseHandle(pi.hThread);
    // Closing this handle does not end the process, so a detached program runs on when the caller
    // drops it.
    return Started(pi.hProcess, ::CloseHandle);
}

bool isFile(const std::filesystem::path& p) {
    // With the error code an unreadable or missing path simply counts as no file instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    // A slash, backslash or drive colon makes name a path, which could lead out of the folder
    // being searched.
    if (name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    std::wstring wname = widen(name);
    // A dot anywhere counts as an extension: powershell.exe is looked up as it stands, while tool
    // is tried as tool.COM, tool.EXE and so on, through all of PATHEXT in one folder before the
    // next.
    bool hasExt = name.find('.') != std::string::npos;
    std::string path = env("PATH").value_or("");
    std::string exts = env("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    for (std::string_view dir : splitAt(path, ';')) {
        // Quotes around an entry are allowed; an empty or "." entry would mean
        // the current folder, which is never searched.
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        if (dir.empty() || dir == ".") continue;
        std::filesystem::path base(widen(dir));
        // A relative entry would be resolved against the current folder.
        if (!base.is_absolute()) continue;
        if (hasExt && isFile(base / wname)) return base / wname;
        if (!hasExt) {
            for (std::string_view ext : splitAt(exts, ';')) {
                std::string file = name + std::string(ext);
                if (!ext.empty() && isFile(base / widen(file))) return base / widen(file);
            }
        }
    }
    return std::nullopt;
}

Status startDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ProcessOptions& opts) {
    // Without handles to pass on, inheritance is switched off altogether.
    auto started = create(program, args, opts, nullptr, nullptr, false);
    if (!started) return started.error();
    return {};
}

Result<RunResult> runAndWait(const std::filesystem::path& program,
                             const std::vector<std::string>& args, const ProcessOptions& opts,
                             bool captureOutput) {
    // TRUE makes the handles created with sa inheritable, which a handle must be before a child
    // can receive it.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    Handle readEnd, writeEnd;
    if (captureOutput) {
        HANDLE r = nullptr, w = nullptr;
        if (!::CreatePipe(&r, &w, &sa, 0)) return lastError("pipe");
        readEnd.reset(r);
        writeEnd.reset(w);
        // Only the child's end is inherited.
        ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    }
    auto started = create(program, args, opts, nul.h, captureOutput ? writeEnd.h : nul.h, true);
    // Our copy has to go before the reading starts: while it is open, ReadFile would wait for more
    // even after the child has ended.
    writeEnd.reset();
    if (!started) return started.error();
    RunResult out;
    if (captureOutput) {
        char buf[4096];
        DWORD n = 0;
        // ReadFile fails once the last write end is closed, which is the normal end here. Reading
        // before waiting also keeps a child with much output from blocking on a full pipe.
        while (::ReadFile(readEnd.h, buf, sizeof buf, &n, nullptr) && n > 0)
            out.output.append(buf, n);
    }
    ::WaitForSingleObject(started->get(), INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(started->get(), &code)) return lastError("wait");
    // Codes from 0x80000000 up turn negative: 0xC0000005 becomes -1073741819.
    out.exitCode = int(code);
    return out;
}

bool runningAsRoot() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // A failed query counts as not elevated. An administrator's process that was started without
    // elevation also answers false.
    bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    ::CloseHandle(token);
    return elevated;
}

}  // namespace tw::platform
