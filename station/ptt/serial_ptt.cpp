#include "station/ptt/serial_ptt.h"

#include <utility>

#include "common/ascii_case.h"
#include "station/serial/com_port_name.h"

namespace qav {

namespace {

// Changes the line(s) of the port, opening it first unless a key holds it
// open. The port stays open after a successful key and is closed after
// anything else.
Error changeLines(const SerialOps& ops, const std::string& name, SerialPort& port, std::string_view line, bool on,
                  bool invert) {
    if (!port.isOpen()) {
        Result<SerialPort> opened = SerialPort::open(ops, name);
        if (!opened.ok()) return opened.Err;
        port = std::move(opened.Value);
    }

    std::string lines = asciiUpper(line);
    bool rts = lines == "RTS" || lines == "RTS+DTR";
    bool dtr = lines == "DTR" || lines == "RTS+DTR";
    bool assertLine = on != invert;

    Error err;
    bool rtsChanged = false;
    if (rts) {
        err = port.escape(assertLine ? SerialEscape::SetRTS : SerialEscape::ClrRTS);
        rtsChanged = !err;
    }
    if (!err && dtr) err = port.escape(assertLine ? SerialEscape::SetDTR : SerialEscape::ClrDTR);

    if (on && !err) return Error();
    // A key that failed half-way must not leave the transmitter keyed on the
    // line that did change; the original failure is what the caller needs.
    if (on && rtsChanged) (void)port.escape(invert ? SerialEscape::SetRTS : SerialEscape::ClrRTS);
    port.close();
    return err;
}

}  // namespace

SerialPort ExternalPTT::claim(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] {
        auto it = ports_.find(name);
        return it == ports_.end() || !it->second.Busy;
    });
    Port& port = ports_[name];
    port.Busy = true;
    return std::move(port.Held);
}

void ExternalPTT::finish(const std::string& name, SerialPort keep) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep.isOpen()) ports_[name] = Port{std::move(keep), false};
        else ports_.erase(name);
    }
    idle_.notify_all();
}

bool ExternalPTT::isHeld(std::string_view port) const {
    std::string name = normalizeCOM(port);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ports_.find(name);
    return it != ports_.end() && it->second.Held.isOpen();
}

Error ExternalPTT::set(std::string_view port, std::string_view line, bool on, bool invert) {
    std::string name = normalizeCOM(port);
    if (name.empty()) return Error::fail("External PTT COM port is not configured");
    // The port is claimed rather than locked, so that no lock is held while
    // the system opens the port or changes a line.
    SerialPort held = claim(name);
    Error err = changeLines(ops_, name, held, line, on, invert);
    finish(name, std::move(held));
    return err;
}

}  // namespace qav
