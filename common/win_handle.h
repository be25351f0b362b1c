#pragma once
// The owner of one Win32 kernel handle (a process, thread, file, job or
// event), closed when the owner goes away.

#include <windows.h>

#include <utility>

namespace qav {

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE h) : h_(h) {}
    ~WinHandle() { reset(); }
    WinHandle(WinHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    WinHandle& operator=(WinHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    HANDLE get() const { return h_; }
    // Null and INVALID_HANDLE_VALUE both mean none: CreateFileW fails with
    // the one, most other calls with the other.
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    // Closes the handle now and holds none; false when the system reported
    // a failure closing it (for a file: data it could not write).
    bool close() {
        bool ok = !valid() || CloseHandle(h_) != 0;
        h_ = nullptr;
        return ok;
    }
    // Closes the handle held, if any, and holds h instead.
    void reset(HANDLE h = nullptr) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace qav
