#pragma once

#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace morvelt {

// The error side of a Result: a short text for the log (never shown to the user as is).
struct Error {
    std::string message;
    int code = 0; // errno where the failure came from the system, else 0
};

// "<what> <path>: <the system's text for code>", with the code.
inline Error systemError(std::string_view what, std::string_view path, int code = errno)
{
    std::string message(what);
    message.append(" ").append(path).append(": ").append(std::strerror(code));
    return Error{std::move(message), code};
}

// A value or an Error, for our own I/O helpers (an expected-like type).
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value()
    {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const
    {
        assert(ok());
        return std::get<0>(v_);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const
    {
        assert(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const
    {
        assert(!ok());
        return *error_;
    }

private:
    std::optional<Error> error_;
};

} // namespace morvelt
