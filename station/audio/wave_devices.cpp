/*
 * Builds device lists by asking a winmm table for its device count and querying each index, and
 * picks an entry by name. Output and input share one template and differ in the two functions
 * passed to it. Names arrive as UTF-16 fields and are converted to UTF-8 before they enter the
 * list, which is the form findDevice compares.
 */
#include "station/audio/wave_devices.h"

#include "common/case_fold.h"

namespace qav {

namespace {

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

template <class Caps>
std::vector<AudioDevice> listDevices(uint32_t count, MMResult (*getCaps)(uintptr_t, Caps*, uint32_t)) {
    std::vector<AudioDevice> list{{kWaveMapper, kWaveMapperName}};
    for (uint32_t i = 0; i < count; ++i) {
        Caps caps{};
        if (getCaps(i, &caps, sizeof caps) != kMMSysErrNoError) continue;
        // The ID is the winmm index, not the list position: when query 1 of 3 fails, the IDs after
        // the mapper are 0 and 2.
        list.push_back({i, productName(caps.ProductName)});
    }
    return list;
}

}  // namespace

std::string productName(const char16_t (&name)[32]) {
    std::string out;
    for (size_t i = 0; i < 32 && name[i] != 0; ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < 32 && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // For 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i
            // consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUTF8(out, c);
    }
    return out;
}

std::vector<AudioDevice> outputDevices(const WinmmTable& mm) {
    return listDevices(mm.waveOutGetNumDevs(), mm.waveOutGetDevCapsW);
}

std::vector<AudioDevice> inputDevices(const WinmmTable& mm) {
    return listDevices(mm.waveInGetNumDevs(), mm.waveInGetDevCapsW);
}

AudioDevice findDevice(const std::vector<AudioDevice>& list, std::string_view name) {
    for (const AudioDevice& d : list) {
        if (equalFold(d.Name, name)) return d;
    }
    // An empty list has no front() to return, so the mapper entry is made up on the spot.
    return list.empty() ? AudioDevice{kWaveMapper, kWaveMapperName} : list.front();
}

WaveFormat stationWaveFormat() {
    WaveFormat f{};
    f.FormatTag = 1;
    f.Channels = 1;
    f.SamplesPerSec = 48000;
    // 48000 samples a second, each one a block of 2 bytes.
    f.AvgBytesPerSec = 96000;
    f.BlockAlign = 2;
    f.BitsPerSample = 16;
    f.ExtraSize = 0;
    return f;
}

}  // namespace qav
