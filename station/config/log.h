#pragma once
// The diagnostic log: one time-stamped line per call, from any thread,
// never failing towards the caller. The station keeps one, on the file
// beside the executable, and its parts write to it through the station's
// events.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qav {

// exeDir() joined with "QAV_v1.0_BETA.log".
std::string logPath();

// Past this size an append first moves the file to "<path>.1".
constexpr int64_t kLogRotateBytes = 16 * 1024 * 1024;

struct LogSink;

class DiagnosticLog {
public:
    explicit DiagnosticLog(std::string path) : path_(std::move(path)) {}
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    const std::string& path() const { return path_; }

    // Appends "YYYY-MM-DD hh:mm:ss message\r\n". The message may hold any
    // bytes (a received monitor line, say): control bytes are written as
    // <0xNN>, so whatever it carries stays on one line, and nothing in it
    // is taken as a format.
    void text(const std::string& message);
    // printf-style.
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    friend class LogCapture;

    const std::string path_;
    std::mutex fileMu_;  // held across an append, so the stamps never go backwards
    std::mutex sinkMu_;  // guards sink_
    std::shared_ptr<LogSink> sink_;
};

// While one exists, the log hands its messages (without time stamp or
// escaping) to it instead of the file, so a test reads what a part logged.
// The newest capture wins; a capture ends when it goes away.
class LogCapture {
public:
    explicit LogCapture(DiagnosticLog& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line contains text.
    bool contains(const std::string& text) const;

private:
    DiagnosticLog& log_;
    std::shared_ptr<LogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace qav
