#pragma once
// Keying a transmitter through the RTS and/or DTR line of a serial port.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/error.h"
#include "station/serial/serial_ops.h"
#include "station/serial/serial_port.h"

namespace qav {

// The ports keyed through one table. Many USB serial drivers drop RTS and DTR
// when the last handle closes, which would unkey the transmitter the moment
// it was keyed (or key it, inverted, after release). So a key leaves the port
// open, held here, until the release for the same port clears the line(s)
// and closes it. Whatever is still held when the owner goes away is closed.
//
// Requests for one port run one after the other (a PTT test may key the port
// a transmission holds); requests for different ports do not wait for each
// other.
class ExternalPTT {
public:
    explicit ExternalPTT(const SerialOps& ops) : ops_(ops) {}
    ExternalPTT(const ExternalPTT&) = delete;
    ExternalPTT& operator=(const ExternalPTT&) = delete;

    // on keys, !on releases; invert swaps set and clear. line is "RTS",
    // "DTR" or "RTS+DTR" in any letter case; any other text changes no line.
    Error set(std::string_view port, std::string_view line, bool on, bool invert);

    // Whether a key has left the (normalised) port open; a port that a
    // request is using at this moment is not counted.
    bool isHeld(std::string_view port) const;

private:
    struct Port {
        SerialPort Held;    // what a key left open; lent to the request using it
        bool Busy = false;  // a request is using the port
    };

    // Waits until no other request uses the port, marks it in use and hands
    // over what is held (nothing open when the port is not held).
    SerialPort claim(const std::string& name);
    // Ends the request: keep is held when it is open, nothing otherwise.
    void finish(const std::string& name, SerialPort keep);

    // Before ports_, which closes what is still held through it.
    const SerialOps ops_;
    mutable std::mutex mutex_;  // guards ports_
    std::condition_variable idle_;
    std::map<std::string, Port> ports_;
};

}  // namespace qav
