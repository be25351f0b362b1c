#pragma once
// The diagnostic log beside the executable: one time-stamped line per call,
// from any thread, never failing towards the caller.

#include <cstdint>
#include <string>

namespace qav {

// exeDir() joined with "QAV_v1.0_BETA.log".
std::string logPath();

// printf-style; appends "YYYY-MM-DD hh:mm:ss message\r\n" to logPath().
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Past this size an append first moves the file to "<path>.1".
constexpr int64_t kLogRotateBytes = 16 * 1024 * 1024;

// The same append to any file, for logLine and for tests.
void appendLogLine(const std::string& path, const std::string& message);

}  // namespace qav
