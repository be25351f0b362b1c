#include "station/config/log.h"

#include <chrono>
#include <cstdarg>
#include <mutex>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/visible_text.h"
#include "station/config/local_time.h"

namespace qav {

struct LogCapture::Sink {
    mutable std::mutex mu;  // guards lines
    std::vector<std::string> lines;
};

namespace {

// Never destroyed, like everything below: threads still running while the
// process exits may log.
std::mutex& fileMutex() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

std::mutex& sinkMutex() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

std::shared_ptr<LogCapture::Sink>& currentSink() {
    static auto* const sink = new std::shared_ptr<LogCapture::Sink>();
    return *sink;
}

std::shared_ptr<LogCapture::Sink> swapSink(std::shared_ptr<LogCapture::Sink> next) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    std::swap(currentSink(), next);
    return next;
}

std::shared_ptr<LogCapture::Sink> sinkNow() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return currentSink();
}

}  // namespace

std::string logPath() {
    static const std::string* const path = new std::string(joinPath(exeDir(), "QAV_v1.0_BETA.log"));
    return *path;
}

void logLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = formatV(fmt, args);
    va_end(args);
    logText(message);
}

void logText(const std::string& message) {
    if (std::shared_ptr<LogCapture::Sink> sink = sinkNow()) {
        std::lock_guard<std::mutex> lock(sink->mu);
        sink->lines.push_back(message);
        return;
    }
    appendLogLine(logPath(), message);
}

void appendLogLine(const std::string& path, const std::string& message) {
    std::string tail = " " + visibleControls(message) + "\r\n";
    std::lock_guard<std::mutex> lock(fileMutex());
    // The clock is read under the lock so that the stamps in the file never
    // go backwards between threads.
    std::string line = localTimestamp(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())) + tail;
    // Failures are dropped on purpose: a log that cannot be written must not
    // disturb the operation being logged. A failed rotation still appends, so
    // the line is only lost when the file itself cannot be opened.
    if (fileSize(path) > kLogRotateBytes) (void)renameReplacing(path, path + ".1");
    (void)appendToFile(path, line);
}

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { previous_ = swapSink(sink_); }

LogCapture::~LogCapture() { swapSink(previous_); }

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
