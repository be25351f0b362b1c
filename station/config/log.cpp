#include "station/config/log.h"

#include <chrono>
#include <cstdarg>
#include <mutex>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "station/config/local_time.h"

namespace qav {

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string logPath() {
    static const std::string path = joinPath(exeDir(), "QAV_v1.0_BETA.log");
    return path;
}

void logLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = formatV(fmt, args);
    va_end(args);
    appendLogLine(logPath(), message);
}

void appendLogLine(const std::string& path, const std::string& message) {
    std::string tail = " " + message + "\r\n";
    std::lock_guard<std::mutex> lock(logMutex());
    // The clock is read under the lock so that the stamps in the file never
    // go backwards between threads.
    std::string line = localTimestamp(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())) + tail;
    // Failures are dropped on purpose: a log that cannot be written must not
    // disturb the operation being logged. A failed rotation still appends, so
    // the line is only lost when the file itself cannot be opened.
    if (fileSize(path) > kLogRotateBytes) renameReplacing(path, path + ".1");
    appendToFile(path, line);
}

}  // namespace qav
