/*
 * Turns typed port names into the upper-case form and the path used to open them; unrecognised
 * names pass through rather than being rejected.
 */
#include "station/serial/com_port_name.h"

#include "common/ascii_case.h"
#include "common/trim_space.h"

namespace qav {

namespace {

bool isDecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string normalizeCOM(std::string_view name) {
    std::string upper = asciiUpper(trimSpace(name));
    if (upper.empty()) return upper;
    if (upper.size() >= 3 && upper.compare(0, 3, "COM") == 0) return upper;
    if (isDecimal(upper)) return "COM" + upper;
    return upper;
}

// Windows needs the prefix for COM10 and above; the name is not normalised here.
std::string comDevicePath(const std::string& normalizedName) { return "\\\\.\\" + normalizedName; }

}  // namespace qav
