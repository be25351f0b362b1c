#include "station/ptt/serial_ptt.h"

namespace qav {

Error setExternalPTT(std::string_view port, std::string_view line, bool on, bool invert) {
    // Never destroyed: transmit threads may still be running while the
    // process exits, and the system closes whatever port is still held.
    static ExternalPTT* const stationPorts = new ExternalPTT(windowsSerialOps());
    return stationPorts->set(port, line, on, invert);
}

}  // namespace qav
