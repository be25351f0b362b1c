#pragma once
// The sound card's wave-out and wave-in devices as the setup dialog lists
// them, and picking one by its configured name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station/audio/winmm.h"

namespace qav {

struct AudioDevice {
    uint32_t ID = kWaveMapper;  // wave device index; kWaveMapper is the system's default device
    std::string Name;

    bool operator==(const AudioDevice& o) const { return ID == o.ID && Name == o.Name; }
};

constexpr const char* kWaveMapperName = "Windows Default / WAVE_MAPPER";

// Entry 0 is always the wave mapper; then every device whose query
// succeeds, so list positions and device indexes need not agree.
std::vector<AudioDevice> outputDevices(const WinmmTable& mm = winmm());
std::vector<AudioDevice> inputDevices(const WinmmTable& mm = winmm());

// The first entry whose name equals name ignoring case, else entry 0: an
// empty or stale configured name means the default device.
AudioDevice findDevice(const std::vector<AudioDevice>& list, std::string_view name);

// A product name field (UTF-16, up to its first NUL) as UTF-8; unpaired
// surrogates become U+FFFD.
std::string productName(const char16_t (&name)[32]);

}  // namespace qav
