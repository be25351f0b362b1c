/*
 * Turns the serial table's entries into Win32 calls. A caller gets the table from
 * windowsSerialOps, opens a handle with it and passes that handle to the other entries until it
 * closes it. On failure the system's error text is taken at once and stored for the caller; on
 * success the string is left alone.
 */
#include <windows.h>

#include <algorithm>

#include "common/files.h"
#include "common/wstr.h"
#include "station/serial/serial_ops.h"

namespace qav {

namespace {

// Its constant false lets a call end in "|| failed(sysError)": the right side runs only after a
// failure, before another Win32 call can replace the last error.
bool failed(std::string* sysError) {
    *sysError = lastSystemError();
    return false;
}

SerialHandle openPort(const std::string& devicePath, std::string* sysError) {
    HANDLE h = CreateFileW(wstr(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) failed(sysError);
    return h;
}

bool escapePort(SerialHandle handle, SerialEscape function, std::string* sysError) {
    return EscapeCommFunction(handle, static_cast<DWORD>(function)) || failed(sysError);
}

bool configurePort(SerialHandle handle, const std::string& mode, std::string* sysError) {
    // Only what the mode text names is set; every other field stays zero.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return (BuildCommDCBW(wstr(mode).c_str(), &dcb) && SetCommState(handle, &dcb)) || failed(sysError);
}

bool setPortTimeouts(SerialHandle handle, const SerialTimeouts& t, std::string* sysError) {
    COMMTIMEOUTS timeouts{t.ReadInterval, t.ReadTotalMultiplier, t.ReadTotalConstant, t.WriteTotalMultiplier,
                          t.WriteTotalConstant};
    return SetCommTimeouts(handle, &timeouts) || failed(sysError);
}

bool purgePort(SerialHandle handle, SerialPurge what, std::string* sysError) {
    return PurgeComm(handle, static_cast<DWORD>(what)) || failed(sysError);
}

bool readPort(SerialHandle handle, char* buffer, size_t size, size_t* bytesRead, std::string* sysError) {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a larger size is capped rather than wrapped: 4294967297 asks
    // for 4294967295 bytes, not 1.
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, MAXDWORD));
    bool ok = ReadFile(handle, buffer, want, &got, nullptr);
    *bytesRead = ok ? got : 0;
    return ok || failed(sysError);
}

void closePort(SerialHandle handle) { CloseHandle(handle); }

}  // namespace

const SerialOps& windowsSerialOps() {
    static const SerialOps ops{openPort, escapePort, configurePort, setPortTimeouts, purgePort, readPort, closePort};
    return ops;
}

}  // namespace qav
