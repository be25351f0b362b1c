#include "station/ptt/serial_ptt.h"

#include "common/ascii_case.h"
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
    return "EscapeCommFunction";
}

// Opens the port unless held is its handle, changes the line(s) and leaves
// in *keep the handle to hold on (a successful key) or null after closing it.
Error changeLines(const SerialOps& ops, const std::string& name, SerialHandle held, std::string_view line, bool on,
                  bool invert, SerialHandle* keep) {
    *keep = nullptr;
    SerialHandle handle = held;
    if (handle == nullptr) {
        std::string sysError;
        handle = ops.Open(comDevicePath(name), &sysError);
        if (handle == invalidSerialHandle() || handle == nullptr)
            return Error::fail(format("could not open %s: %s", name.c_str(), sysError.c_str()));
    }

    auto escape = [&](SerialEscape function) {
        std::string sysError;
        if (ops.Escape(handle, function, &sysError)) return Error();
        return Error::fail(format("%s failed: %s", escapeName(function), sysError.c_str()));
    };

    std::string lines = asciiUpper(line);
    bool rts = lines == "RTS" || lines == "RTS+DTR";
    bool dtr = lines == "DTR" || lines == "RTS+DTR";
    bool assertLine = on != invert;

    Error err;
    bool rtsChanged = false;
    if (rts) {
        err = escape(assertLine ? SerialEscape::SetRTS : SerialEscape::ClrRTS);
        rtsChanged = !err;
    }
    if (!err && dtr) err = escape(assertLine ? SerialEscape::SetDTR : SerialEscape::ClrDTR);

    if (on && !err) {
        *keep = handle;
        return Error();
    }
    // A key that failed half-way must not leave the transmitter keyed on the
    // line that did change; the original failure is what the caller needs.
    if (on && rtsChanged) {
        std::string ignored;
        ops.Escape(handle, invert ? SerialEscape::SetRTS : SerialEscape::ClrRTS, &ignored);
    }
    ops.Close(handle);
    return err;
}

}  // namespace

ExternalPTT::~ExternalPTT() {
    for (auto& entry : ports_)
        if (entry.second.Held != nullptr) ops_.Close(entry.second.Held);
}

SerialHandle ExternalPTT::claim(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] {
        auto it = ports_.find(name);
        return it == ports_.end() || !it->second.Busy;
    });
    Port& port = ports_[name];
    port.Busy = true;
    return port.Held;
}

void ExternalPTT::finish(const std::string& name, SerialHandle keep) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep != nullptr) ports_[name] = Port{keep, false};
        else ports_.erase(name);
    }
    idle_.notify_all();
}

bool ExternalPTT::isHeld(std::string_view port) const {
    std::string name = normalizeCOM(port);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ports_.find(name);
    return it != ports_.end() && it->second.Held != nullptr;
}

Error ExternalPTT::set(std::string_view port, std::string_view line, bool on, bool invert) {
    std::string name = normalizeCOM(port);
    if (name.empty()) return Error::fail("External PTT COM port is not configured");
    // The port is claimed rather than locked, so that no lock is held while
    // the system opens the port or changes a line.
    SerialHandle held = claim(name);
    SerialHandle keep = nullptr;
    Error err = changeLines(ops_, name, held, line, on, invert, &keep);
    finish(name, keep);
    return err;
}

}  // namespace qav
