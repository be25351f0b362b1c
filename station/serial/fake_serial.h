#pragma once
// A serial port table for tests: it records every call as text
// ("open \\.\COM5 #1", "SETRTS #1", "close #1") and fails the calls it is
// told to. The newest fake answers the table's calls until it goes away.

#include <gtest/gtest.h>

#include <cstdint>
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
        static const SerialOps table{open, escape, close};
        return table;
    }

    std::vector<std::string> calls;
    bool openFails = false;
    bool openReturnsNull = false;
    std::set<SerialEscape> failing;
    std::set<intptr_t> openHandles;
    intptr_t nextHandle = 1;
    // Runs at the start of every line call, outside the lock below.
    std::function<void()> beforeEscape;
    std::mutex mutex;  // two requests may call in at once


private:
    static FakeSerial*& current() {
        static FakeSerial* fake = nullptr;
        return fake;
    }
    static std::string name(SerialEscape f) {
        switch (f) {
            case SerialEscape::SetRTS: return "SETRTS";
            case SerialEscape::ClrRTS: return "CLRRTS";
            case SerialEscape::SetDTR: return "SETDTR";
            case SerialEscape::ClrDTR: return "CLRDTR";
        }
        return "?";
    }
    static intptr_t id(SerialHandle h) { return reinterpret_cast<intptr_t>(h); }

    static SerialHandle open(const std::string& path, std::string* sysError) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        if (f.openFails || f.openReturnsNull) {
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
        EXPECT_EQ(f.openHandles.count(id(h)), 1u) << "escape on a handle that is not open";
        f.calls.push_back(format("%s #%d", name(function).c_str(), static_cast<int>(id(h))));
        if (f.failing.count(function) == 0) return true;
        *sysError = "The request is not supported.";
        return false;
    }
    static void close(SerialHandle h) {
        FakeSerial& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        EXPECT_EQ(f.openHandles.erase(id(h)), 1u) << "close of a handle that is not open";
        f.calls.push_back(format("close #%d", static_cast<int>(id(h))));
    }

    FakeSerial* previous_;
};

}  // namespace qav
