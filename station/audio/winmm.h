#pragma once
// The wave operations of winmm.dll that the station uses, bound by name in
// one table so that a test can hand the audio code a table that fails on
// purpose or never finishes a buffer. The records below have the exact
// layout of their 64-bit Windows counterparts (checked where the real table
// is bound), so the code that drives the device is portable and the real
// table passes them straight through.

#include <cstdint>

namespace qav {

using MMResult = uint32_t;  // 0 = success
using WaveHandle = uintptr_t;  // HWAVEOUT / HWAVEIN; 0 = none

constexpr MMResult kMMSysErrNoError = 0;
constexpr MMResult kMMSysErrError = 1;
constexpr MMResult kMMSysErrBadDeviceID = 2;
constexpr MMResult kMMSysErrNoDriver = 6;
constexpr MMResult kMMSysErrInvalHandle = 5;

constexpr uint32_t kWaveMapper = 0xFFFFFFFF;
constexpr uint32_t kWaveHeaderDone = 0x1;  // WHDR_DONE

#pragma pack(push, 1)
struct WaveFormat {  // WAVEFORMATEX
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint16_t ExtraSize;
};
#pragma pack(pop)

struct WaveHeader {  // WAVEHDR
    char* Data;
    uint32_t BufferLength;
    uint32_t BytesRecorded;
    uintptr_t User;
    uint32_t Flags;
    uint32_t Loops;
    WaveHeader* Next;
    uintptr_t Reserved;
};

constexpr uint32_t kWaveHeaderSize = 48;

// A header's Flags and BytesRecorded are written by the device from a thread
// of its own while the station polls them: both sides go through these, so
// each access is atomic and the samples written before the done flag are
// seen after it.
inline uint32_t loadDeviceField(const uint32_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
inline void storeDeviceField(uint32_t& field, uint32_t value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }

struct WaveOutCaps {  // WAVEOUTCAPSW
    uint16_t Mid;
    uint16_t Pid;
    uint32_t DriverVersion;
    char16_t ProductName[32];
    uint32_t Formats;
    uint16_t Channels;
    uint16_t Reserved1;
    uint32_t Support;
};

struct WaveInCaps {  // WAVEINCAPSW
    uint16_t Mid;
    uint16_t Pid;
    uint32_t DriverVersion;
    char16_t ProductName[32];
    uint32_t Formats;
    uint16_t Channels;
    uint16_t Reserved1;
};

static_assert(sizeof(WaveFormat) == 18, "WAVEFORMATEX is 18 bytes");
static_assert(sizeof(WaveOutCaps) == 84, "WAVEOUTCAPSW is 84 bytes");
static_assert(sizeof(WaveInCaps) == 80, "WAVEINCAPSW is 80 bytes");

struct WinmmTable {
    uint32_t (*waveOutGetNumDevs)();
    MMResult (*waveOutGetDevCapsW)(uintptr_t deviceID, WaveOutCaps* caps, uint32_t size);
    uint32_t (*waveInGetNumDevs)();
    MMResult (*waveInGetDevCapsW)(uintptr_t deviceID, WaveInCaps* caps, uint32_t size);

    MMResult (*waveOutOpen)(WaveHandle* handle, uint32_t deviceID, const WaveFormat* format, uintptr_t callback,
                            uintptr_t instance, uint32_t flags);
    MMResult (*waveOutPrepareHeader)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveOutWrite)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveOutReset)(WaveHandle handle);
    MMResult (*waveOutUnprepareHeader)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveOutClose)(WaveHandle handle);

    MMResult (*waveInOpen)(WaveHandle* handle, uint32_t deviceID, const WaveFormat* format, uintptr_t callback,
                           uintptr_t instance, uint32_t flags);
    MMResult (*waveInPrepareHeader)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveInAddBuffer)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveInStart)(WaveHandle handle);
    MMResult (*waveInStop)(WaveHandle handle);
    MMResult (*waveInReset)(WaveHandle handle);
    MMResult (*waveInUnprepareHeader)(WaveHandle handle, WaveHeader* header, uint32_t size);
    MMResult (*waveInClose)(WaveHandle handle);
};

// The one format of every open, in and out: 16-bit mono PCM at 48 kHz.
WaveFormat stationWaveFormat();

// The process's table, bound from winmm.dll at first use (Windows only). A
// procedure that cannot be found answers "no driver" and counts no devices.
const WinmmTable& winmm();

}  // namespace qav
