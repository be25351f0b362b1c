#pragma once
// The rule that turns a typed serial port name into a Windows port name,
// shared by every setting that names a port.

#include <string>
#include <string_view>

namespace qav {

// Trimmed and upper-cased; a bare decimal number n becomes "COMn"; empty when
// no port is configured.
std::string normalizeCOM(std::string_view name);

// The device-namespace path of a normalised port name: \\.\COM5.
std::string comDevicePath(const std::string& normalizedName);

}  // namespace qav
