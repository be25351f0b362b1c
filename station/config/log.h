#pragma once
// The diagnostic log beside the executable: one time-stamped line per call,
// from any thread, never failing towards the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qav {

// exeDir() joined with "QAV_v1.0_BETA.log".
std::string logPath();

// printf-style; appends "YYYY-MM-DD hh:mm:ss message\r\n" to logPath().
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same for a finished message, which may hold any bytes (a received
// monitor line, say): nothing in it is taken as a format.
void logText(const std::string& message);

// Past this size an append first moves the file to "<path>.1".
constexpr int64_t kLogRotateBytes = 16 * 1024 * 1024;

// The append behind both, to any file: control bytes in the message are
// written as <0xNN>, so whatever it carries stays on one line.
void appendLogLine(const std::string& path, const std::string& message);

// While one exists, logLine and logText hand their messages (without time
// stamp or escaping) to it instead of the file, so a test reads what a
// module logged. The newest capture wins; a capture ends when it goes away.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line contains text.
    bool contains(const std::string& text) const;

    struct Sink;

private:
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<Sink> previous_;
};

}  // namespace qav
