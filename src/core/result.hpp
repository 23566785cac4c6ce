#pragma once
// Errors travel as values: a function returns Result<T>, which holds either
// its value or an Error. An Error has a kind, for code that must tell one
// failure from another, and a text, for people. Causes are wrapped by
// prefixing the text; the kind stays.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tw {

enum class ErrorKind {
    other,
    endOfStream,  // a byte stream ended; not a failure
    cancelled,    // the request's context was cancelled
    timedOut,
    refused,   // the outbound address policy said no
    tooLarge,  // a size limit was reached
    protocol,  // the peer broke its protocol or sent malformed data
    io,        // the operating system failed a read, write or open
    notFound,
    outOfRange,  // a position or range outside the content
    diskFull,    // no space left on the disk (or in the user's quota)
};

struct Error {
    Error(std::string t) : text(std::move(t)) {}
    Error(const char* t) : text(t) {}
    Error(ErrorKind k, std::string t) : kind(k), text(std::move(t)) {}

    bool is(ErrorKind k) const { return kind == k; }

    ErrorKind kind = ErrorKind::other;
    std::string text;
};

inline Error makeError(std::string text) {
    return Error{std::move(text)};
}
inline Error makeError(ErrorKind kind, std::string text) {
    return Error{kind, std::move(text)};
}
// The same failure with context in front of its text.
inline Error wrapError(std::string_view prefix, const Error& cause) {
    return Error{cause.kind, std::string(prefix) + cause.text};
}

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error e) : e_(std::move(e)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *e_; }

  private:
    std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace tw
