#include "station/config/log.h"

#include <chrono>
#include <cstdarg>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/visible_text.h"
#include "station/config/local_time.h"

namespace qav {

struct LogSink {
    mutable std::mutex mu;  // guards lines
    std::vector<std::string> lines;
};

std::string logPath() { return joinPath(exeDir(), "QAV_v1.0_BETA.log"); }

void DiagnosticLog::line(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = formatV(fmt, args);
    va_end(args);
    text(message);
}

void DiagnosticLog::text(const std::string& message) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard<std::mutex> lock(sinkMu_);
        sink = sink_;
    }
    if (sink) {
        std::lock_guard<std::mutex> lock(sink->mu);
        sink->lines.push_back(message);
        return;
    }
    std::string tail = " " + visibleControls(message) + "\r\n";
    std::lock_guard<std::mutex> lock(fileMu_);
    // The clock is read under the lock so that the stamps in the file never
    // go backwards between threads.
    std::string stamped = localTimestamp(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())) + tail;
    // Failures are dropped on purpose: a log that cannot be written must not
    // disturb the operation being logged. A failed rotation still appends, so
    // the line is only lost when the file itself cannot be opened.
    if (fileSize(path_) > kLogRotateBytes) (void)renameReplacing(path_, path_ + ".1");
    (void)appendToFile(path_, stamped);
}

LogCapture::LogCapture(DiagnosticLog& log) : log_(log), sink_(std::make_shared<LogSink>()) {
    std::lock_guard<std::mutex> lock(log_.sinkMu_);
    previous_ = log_.sink_;
    log_.sink_ = sink_;
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> lock(log_.sinkMu_);
    log_.sink_ = previous_;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(sink_->mu);
    return sink_->lines;
}

bool LogCapture::contains(const std::string& text) const {
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace qav
