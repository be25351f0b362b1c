#pragma once
// The platform's serial-port calls, bound in one table so that a test can
// record them and make any of them fail.

#include <cstdint>
#include <string>

namespace qav {

using SerialHandle = void*;

// The value a failed CreateFileW returns.
inline SerialHandle invalidSerialHandle() { return reinterpret_cast<SerialHandle>(static_cast<intptr_t>(-1)); }

// EscapeCommFunction's function codes (SETRTS, CLRRTS, SETDTR, CLRDTR).
enum class SerialEscape : uint32_t { SetRTS = 3, ClrRTS = 4, SetDTR = 5, ClrDTR = 6 };

// Open returns the raw handle, which may be invalid or null; every call
// that fails leaves the system's text in sysError.
struct SerialOps {
    SerialHandle (*Open)(const std::string& devicePath, std::string* sysError);
    bool (*Escape)(SerialHandle handle, SerialEscape function, std::string* sysError);
    void (*Close)(SerialHandle handle);
};

#ifdef _WIN32
// The Win32 calls: CreateFileW, EscapeCommFunction, CloseHandle.
const SerialOps& windowsSerialOps();
#endif

}  // namespace qav
