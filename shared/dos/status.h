// Status and Result: errors as values. errno becomes a Status in one place (Status::from_errno).
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marl {

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status ok() { return {}; }
    static Status error(std::string message, int error_code = 0) {
        Status s;
        s.failed_ = true;
        s.message_ = std::move(message);
        s.error_code_ = error_code;
        return s;
    }
    // "what: strerror(err)", keeping err for callers that test it (EEXIST, ENOENT, ...).
    static Status from_errno(std::string_view what, int err);

    bool is_ok() const { return !failed_; }
    explicit operator bool() const { return !failed_; }
    const std::string& message() const { return message_; }
    int error_code() const { return error_code_; }

private:
    bool failed_ = false;
    std::string message_;
    int error_code_ = 0;
};

// A value or the Status that explains why there is none.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status status) : status_(std::move(status)) { assert(!status_.is_ok()); }

    bool is_ok() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    const Status& status() const { return status_; }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace marl
