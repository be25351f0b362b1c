#pragma once
// The platform's serial-port calls, bound in one table so that a test can
// record them and make any of them fail.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

using SerialHandle = void*;

// The value a failed CreateFileW returns.
inline SerialHandle invalidSerialHandle() { return reinterpret_cast<SerialHandle>(static_cast<intptr_t>(-1)); }

// EscapeCommFunction's function codes (SETRTS, CLRRTS, SETDTR, CLRDTR).
enum class SerialEscape : uint32_t { SetRTS = 3, ClrRTS = 4, SetDTR = 5, ClrDTR = 6 };

// PurgeComm's flag for discarding what has arrived and was not yet read.
enum class SerialPurge : uint32_t { RXClear = 8 };

// COMMTIMEOUTS, in milliseconds.
struct SerialTimeouts {
    uint32_t ReadInterval = 0;
    uint32_t ReadTotalMultiplier = 0;
    uint32_t ReadTotalConstant = 0;
    uint32_t WriteTotalMultiplier = 0;
    uint32_t WriteTotalConstant = 0;
};

// Open returns the raw handle, which may be invalid or null; every call
// that fails leaves the system's text in sysError.
struct SerialOps {
    SerialHandle (*Open)(const std::string& devicePath, std::string* sysError);
    bool (*Escape)(SerialHandle handle, SerialEscape function, std::string* sysError);
    // Speed, parity, data and stop bits from a mode text such as
    // "baud=4800 parity=N data=8 stop=1".
    bool (*Configure)(SerialHandle handle, const std::string& mode, std::string* sysError);
    bool (*SetTimeouts)(SerialHandle handle, const SerialTimeouts& timeouts, std::string* sysError);
    bool (*Purge)(SerialHandle handle, SerialPurge what, std::string* sysError);
    // Up to size bytes; *bytesRead is 0 when the time-outs passed first.
    bool (*Read)(SerialHandle handle, char* buffer, size_t size, size_t* bytesRead, std::string* sysError);
    void (*Close)(SerialHandle handle);
};

#ifdef _WIN32
// The Win32 calls: CreateFileW, EscapeCommFunction, BuildCommDCBW with
// SetCommState, SetCommTimeouts, PurgeComm, ReadFile, CloseHandle.
const SerialOps& windowsSerialOps();
#endif

}  // namespace qav
