/*
 * Owns one serial handle and works on it through the table it was opened with. A port is open
 * exactly while ops_ is set, so opening fills the table pointer and the handle together, and
 * closing or moving away clears them together. Apart from opening and closing, the operations go
 * through call, which checks for an open port and turns the system's text into an Error.
 */
#include "station/serial/serial_port.h"

#include <functional>
#include <utility>

#include "common/format.h"
#include "station/serial/com_port_name.h"

namespace qav {

namespace {

const char* escapeName(SerialEscape function) {
    switch (function) {
        case SerialEscape::SetRTS: return "SETRTS";
        case SerialEscape::ClrRTS: return "CLRRTS";
        case SerialEscape::SetDTR: return "SETDTR";
        case SerialEscape::ClrDTR: return "CLRDTR";
    }
    // Reached only by a value outside the four enumerators, which a cast can produce.
    return "EscapeCommFunction";
}

}  // namespace

SerialPort::SerialPort(SerialPort&& other) noexcept
    : ops_(std::exchange(other.ops_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)),
      name_(std::move(other.name_)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    // Without this test a self-move would close the handle it is meant to keep.
    if (this != &other) {
        close();
        ops_ = std::exchange(other.ops_, nullptr);
        handle_ = std::exchange(other.handle_, nullptr);
        name_ = std::move(other.name_);
    }
    return *this;
}

Result<SerialPort> SerialPort::open(const SerialOps& ops, const std::string& name) {
    std::string sysError;
    SerialHandle handle = ops.Open(comDevicePath(name), &sysError);
    if (handle == invalidSerialHandle() || handle == nullptr)
        return Error::fail(format("could not open %s: %s", name.c_str(), sysError.c_str()));
    return SerialPort(ops, handle, name);
}

void SerialPort::close() {
    if (ops_ == nullptr) return;
    ops_->Close(handle_);
    ops_ = nullptr;
    handle_ = nullptr;
}

// The open check comes first because the callers' lambdas dereference ops_, which is null in a
// closed or moved-from port.
Error SerialPort::call(const std::string& what, const std::function<bool(std::string*)>& platformCall) {
    if (!isOpen()) return Error::fail("the serial port is not open");
    std::string sysError;
    if (platformCall(&sysError)) return Error();
    return Error::fail(what + ": " + sysError);
}

Error SerialPort::escape(SerialEscape function) {
    return call(format("%s failed", escapeName(function)),
                [&](std::string* sysError) { return ops_->Escape(handle_, function, sysError); });
}

Error SerialPort::configure(const std::string& mode) {
    return call(format("could not configure %s as %s", name_.c_str(), quote(mode).c_str()),
                [&](std::string* sysError) { return ops_->Configure(handle_, mode, sysError); });
}

Error SerialPort::setTimeouts(const SerialTimeouts& timeouts) {
    return call("could not set the time-outs of " + name_,
                [&](std::string* sysError) { return ops_->SetTimeouts(handle_, timeouts, sysError); });
}

Error SerialPort::purge(SerialPurge what) {
    return call("could not purge " + name_,
                [&](std::string* sysError) { return ops_->Purge(handle_, what, sysError); });
}

Result<size_t> SerialPort::read(char* buffer, size_t size) {
    size_t got = 0;
    Error err = call("could not read " + name_,
                     [&](std::string* sysError) { return ops_->Read(handle_, buffer, size, &got, sysError); });
    // A failure drops the count; zero bytes without an error is a success, as after a time-out.
    if (err) return err;
    return got;
}

}  // namespace qav
