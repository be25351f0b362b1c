#pragma once
// One open serial port: opened through a table of serial calls and closed
// through it again when its owner goes away, on every way out.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "common/error.h"
#include "station/serial/serial_ops.h"

namespace qav {

class SerialPort {
public:
    SerialPort() = default;  // no port
    ~SerialPort() { close(); }
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device path of a normalised port name (COM5) for reading and
    // writing, not shared. ops must outlive the port. Fails with
    // "could not open COM5: <system text>".
    static Result<SerialPort> open(const SerialOps& ops, const std::string& name);

    bool isOpen() const { return ops_ != nullptr; }

    // Each fails with the system's text: "SETRTS failed: ...", "could not
    // configure COM5 as \"baud=...\": ...", "could not set the time-outs of
    // COM5: ...", "could not purge COM5: ...", "could not read COM5: ...".
    Error escape(SerialEscape function);
    Error configure(const std::string& mode);
    Error setTimeouts(const SerialTimeouts& timeouts);
    Error purge(SerialPurge what);
    // The number of bytes read into buffer; 0 when the time-outs passed.
    Result<size_t> read(char* buffer, size_t size);

    // Closes the port now; safe to call more than once.
    void close();

private:
    SerialPort(const SerialOps& ops, SerialHandle handle, std::string name)
        : ops_(&ops), handle_(handle), name_(std::move(name)) {}
    // Runs one call of the table; a failure becomes "<what>: <system text>".
    Error call(const std::string& what, const std::function<bool(std::string*)>& platformCall);

    const SerialOps* ops_ = nullptr;  // null when no port is open
    SerialHandle handle_ = nullptr;
    std::string name_;
};

}  // namespace qav
