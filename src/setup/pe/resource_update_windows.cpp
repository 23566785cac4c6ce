// The resource update through the system's own calls of kernel32.dll,
// looked up by name each time an update begins.
#include <windows.h>

#include "platform/wide.hpp"
#include "setup/pe/resource_update.hpp"

namespace tw::setup {
namespace {

using BeginFn = HANDLE(WINAPI*)(LPCWSTR, BOOL);
using UpdateFn = BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndFn = BOOL(WINAPI*)(HANDLE, BOOL);

struct Calls {
    BeginFn begin = nullptr;
    UpdateFn update = nullptr;
    EndFn end = nullptr;
};

Calls bind() {
    Calls c;
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return c;
    auto fn = [&](const char* name) {
        return reinterpret_cast<void*>(::GetProcAddress(kernel32, name));
    };
    c.begin = reinterpret_cast<BeginFn>(fn("BeginUpdateResourceW"));
    c.update = reinterpret_cast<UpdateFn>(fn("UpdateResourceW"));
    c.end = reinterpret_cast<EndFn>(fn("EndUpdateResourceW"));
    return c;
}

// The thread's last error as the system words it.
Error systemError() {
    return Error{platform::systemMessage(::GetLastError())};
}

}  // namespace

struct ResourceUpdate::State {
    Calls calls;
    HANDLE handle = nullptr;
};

ResourceUpdate::ResourceUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
ResourceUpdate::ResourceUpdate(ResourceUpdate&&) noexcept = default;
ResourceUpdate& ResourceUpdate::operator=(ResourceUpdate&&) noexcept = default;
ResourceUpdate::~ResourceUpdate() {
    discard();
}

Result<ResourceUpdate> ResourceUpdate::begin(const std::filesystem::path& exe) {
    auto state = std::make_unique<State>();
    state->calls = bind();
    if (!state->calls.begin || !state->calls.update || !state->calls.end) return systemError();
    // Existing resources stay (delete-existing FALSE).
    state->handle = state->calls.begin(exe.c_str(), FALSE);
    if (!state->handle) return systemError();
    return ResourceUpdate(std::move(state));
}

Status ResourceUpdate::update(std::uint16_t type, std::uint16_t name, std::uint16_t language,
                              std::string_view data) {
    if (!state_) return Error{"The resource update has ended"};
    if (!state_->calls.update(state_->handle, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(name),
                              language, const_cast<char*>(data.data()), DWORD(data.size())))
        return systemError();
    return {};
}

Status ResourceUpdate::commit() {
    if (!state_) return Error{"The resource update has ended"};
    // After a failed commit the update stays open, and the discarding end
    // call follows (at the latest from the destructor).
    if (!state_->calls.end(state_->handle, FALSE)) return systemError();
    state_.reset();
    return {};
}

void ResourceUpdate::discard() {
    if (!state_) return;
    DWORD saved = ::GetLastError();
    state_->calls.end(state_->handle, TRUE);
    ::SetLastError(saved);
    state_.reset();
}

}  // namespace tw::setup
