#pragma once
// One error type and one result type for the whole code base. Errors are
// values carrying the operator-facing message text; nothing is thrown across
// module boundaries. Both are [[nodiscard]]: a failure dropped without a
// word is how a fault gets reported as success, so every call either handles
// the result or discards it knowingly with (void) and a comment saying why.

#include <string>
#include <utility>

namespace qav {

class [[nodiscard]] Error {
public:
    Error() = default;  // no error

    static Error fail(std::string message) { return Error(std::move(message)); }

    bool failed() const { return failed_; }
    explicit operator bool() const { return failed_; }
    const std::string& message() const { return message_; }

    // The caller's prefix in front of the inner message ("source: " + inner).
    Error prefixed(const std::string& prefix) const {
        return failed_ ? Error(prefix + message_) : Error();
    }

private:
    explicit Error(std::string message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    std::string message_;
};

template <class T>
struct [[nodiscard]] Result {
    T Value{};
    Error Err;

    Result() = default;
    Result(T value) : Value(std::move(value)) {}  // NOLINT: implicit by design
    Result(Error err) : Err(std::move(err)) {}    // NOLINT: implicit by design

    bool ok() const { return !Err.failed(); }
};

}  // namespace qav
