#include <windows.h>

#include "common/files.h"
#include "common/wstr.h"
#include "station/serial/serial_ops.h"

namespace qav {

namespace {

SerialHandle openPort(const std::string& devicePath, std::string* sysError) {
    HANDLE h = CreateFileW(wstr(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) *sysError = lastSystemError();
    return h;
}

bool escapePort(SerialHandle handle, SerialEscape function, std::string* sysError) {
    if (EscapeCommFunction(handle, static_cast<DWORD>(function))) return true;
    *sysError = lastSystemError();
    return false;
}

void closePort(SerialHandle handle) { CloseHandle(handle); }

}  // namespace

const SerialOps& windowsSerialOps() {
    static const SerialOps ops{openPort, escapePort, closePort};
    return ops;
}

}  // namespace qav
