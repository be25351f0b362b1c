#pragma once
// A serial port table for tests: it records every call as text
// ("open \\.\COM5 #1", "SETRTS #1", "read #1 256", "close #1"), serves reads
// from scripted chunks and fails the calls it is told to. The newest fake
// answers the table's calls until it goes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/format.h"
#include "station/serial/serial_ops.h"

namespace qav {

class FakeSerial {
public:
    FakeSerial() : previous_(current()) { current() = this; }
    ~FakeSerial() { current() = previous_; }
    FakeSerial(const FakeSerial&) = delete;
    FakeSerial& operator=(const FakeSerial&) = delete;

    static const SerialOps& ops() {
        static const SerialOps table{open, escape, configure, setTimeouts, purge, read, close};
        return table;
    }

    // The calls that fail, by the name they are recorded under: "open",
    // "SETRTS", "CLRRTS", "SETDTR", "CLRDTR", "configure", "timeouts",
    // "purge", "read". A failing open returns the invalid handle.
    std::set<std::string> failing;
    bool openReturnsNull = false;  // open fails with a null handle instead
    // What the reads deliver, in order: each read takes as much of the first
    // chunk as fits. With no chunk left a read times out with nothing.
    std::deque<std::string> chunks;

    std::vector<std::string> calls;
    std::set<intptr_t> openHandles;
    intptr_t nextHandle = 1;
    // Runs at the start of every line call, outside the lock below.
    std::function<void()> beforeEscape;
    // Runs, outside the lock, after a read that found no chunk left: a
    // reader polling the port can be paced or stopped here.
    std::function<void()> whenDrained;
    std::mutex mutex;  // two requests may call in at once

private:
    static FakeSerial*& current() {
        static FakeSerial* fake = nullptr;
        return fake;
    }
    static int id(SerialHandle h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
    static std::string escapeName(SerialEscape f) {
        switch (f) {
            case SerialEscape::SetRTS: return "SETRTS";
            case SerialEscape::ClrRTS: return "CLRRTS";
            case SerialEscape::SetDTR: return "SETDTR";
            case SerialEscape::ClrDTR: return "CLRDTR";
        }
        return "?";
    }

    // Records a call on an open handle and answers whether it succeeds.
    bool record(const std::string& name, SerialHandle h, const std::string& detail, std::string* sysError) {
        EXPECT_EQ(openHandles.count(id(h)), 1u) << name << " on a handle that is not open";
        calls.push_back(format("%s #%d", name.c_str(), id(h)) + (detail.empty() ? "" : " " + detail));
        if (failing.count(name) == 0) return true;
        *sysError = "The request is not supported.";
        return false;
    }

    static SerialHandle open(const std::string& path, std::string* sysError) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        if (f.failing.count("open") != 0 || f.openReturnsNull) {
            f.calls.push_back("open " + path + " failed");
            *sysError = "The system cannot find the file specified.";
            return f.openReturnsNull ? nullptr : invalidSerialHandle();
        }
        intptr_t h = f.nextHandle++;
        f.openHandles.insert(h);
        f.calls.push_back(format("open %s #%d", path.c_str(), static_cast<int>(h)));
        return reinterpret_cast<SerialHandle>(h);
    }
    static bool escape(SerialHandle h, SerialEscape function, std::string* sysError) {
        FakeSerial& f = *current();
        if (f.beforeEscape) f.beforeEscape();
        std::lock_guard<std::mutex> lock(f.mutex);
        return f.record(escapeName(function), h, "", sysError);
    }
    static bool configure(SerialHandle h, const std::string& mode, std::string* sysError) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        return f.record("configure", h, mode, sysError);
    }
    static bool setTimeouts(SerialHandle h, const SerialTimeouts& t, std::string* sysError) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        std::string values = format("%u %u %u %u %u", t.ReadInterval, t.ReadTotalMultiplier, t.ReadTotalConstant,
                                    t.WriteTotalMultiplier, t.WriteTotalConstant);
        return f.record("timeouts", h, values, sysError);
    }
    static bool purge(SerialHandle h, SerialPurge what, std::string* sysError) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        return f.record("purge", h, what == SerialPurge::RXClear ? "RXCLEAR" : "?", sysError);
    }
    static bool read(SerialHandle h, char* buffer, size_t size, size_t* bytesRead, std::string* sysError) {
        FakeSerial& f = *current();
        std::unique_lock<std::mutex> lock(f.mutex);
        *bytesRead = 0;
        if (!f.record("read", h, std::to_string(size), sysError)) return false;
        if (f.chunks.empty()) {
            lock.unlock();
            if (f.whenDrained) f.whenDrained();
            return true;
        }
        std::string& next = f.chunks.front();
        size_t n = std::min(size, next.size());
        std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        next.erase(0, n);
        if (next.empty()) f.chunks.pop_front();
        *bytesRead = n;
        return true;
    }
    static void close(SerialHandle h) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        EXPECT_EQ(f.openHandles.erase(id(h)), 1u) << "close of a handle that is not open";
        f.calls.push_back(format("close #%d", id(h)));
    }

    FakeSerial* previous_;
};

}  // namespace qav
