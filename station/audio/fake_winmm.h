/*
 * Routes each function of the table to the newest living FakeWinmm through a static pointer, since
 * the table's functions capture nothing. Calls that take a handle, and the two opens, pass through
 * callLocked, which logs the name, applies a failure set by failOn and then checks the handle.
 * Capture data flows from queueCapture into the next buffers added, and playback headers are
 * marked done either at once or by finishPlayback. A test sets up devices and failures first, runs
 * the code on table(), then reads the recorded calls, handles and samples.
 */
#pragma once
// Test doubles for the wave code: a winmm table whose devices live in
// memory, can be told to fail any call, record every call, and deliver
// queued capture blocks.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "station/audio/winmm.h"

namespace qav {

class FakeWinmm {
public:
    // The position in Outputs or Inputs is the device ID. A CapsResult other than success is
    // returned by the caps query in place of the name, which gives a device that is counted but
    // can't be described.
    struct Device {
        std::u16string Name;
        MMResult CapsResult = kMMSysErrNoError;
    };

    // The newest fake answers the table's calls until it goes away.
    FakeWinmm() : previous_(current()) { current() = this; }
    // Restores the fake that was active before, so fakes may nest but must go away in the reverse
    // order of their creation.
    ~FakeWinmm() { current() = previous_; }
    FakeWinmm(const FakeWinmm&) = delete;
    FakeWinmm& operator=(const FakeWinmm&) = delete;

    // These lists are read without the mutex, so fill them before another thread uses the table.
    std::vector<Device> Outputs;
    std::vector<Device> Inputs;
    // Set to false, a written buffer stays unfinished until finishPlayback, which lets a test
    // reach the waiting and timeout paths.
    bool PlaybackCompletes = true;  // waveOutWrite marks the buffer done at once

    // The nth call (from 0) of the named operation returns result.
    void failOn(const std::string& op, MMResult result, int nth = 0) {
        // nth counts from the creation of the fake, not from this call. After two waveOutOpen
        // calls the next one has number 2, so a failure set for 0 would no longer take effect.
        std::lock_guard<std::mutex> lock(mu_);
        failures_[op][nth] = result;
    }

    // Blocks handed to the capture device, one per queued buffer, in order.
    // An empty block comes back as a done buffer with nothing recorded.
    void queueCapture(std::vector<int16_t> block) {
        std::lock_guard<std::mutex> lock(mu_);
        pending_.push_back(std::move(block));
    }

    // Returns a copy made under the lock, so the caller can go through it while other threads
    // still make calls.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    int count(const std::string& op) const {
        std::lock_guard<std::mutex> lock(mu_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), op));
    }
    size_t pendingCapture() const {
        std::lock_guard<std::mutex> lock(mu_);
        return pending_.size();
    }
    // Handles opened and not closed.
    size_t openHandles() const {
        std::lock_guard<std::mutex> lock(mu_);
        return open_.size();
    }
    std::vector<uint32_t> openedIDs() const {
        std::lock_guard<std::mutex> lock(mu_);
        return openedIDs_;
    }
    // What the last prepared playback header pointed at.
    std::vector<int16_t> preparedSamples() const {
        std::lock_guard<std::mutex> lock(mu_);
        return prepared_;
    }
    WaveFormat lastFormat() const {
        std::lock_guard<std::mutex> lock(mu_);
        return lastFormat_;
    }

    // Marks the last written playback buffer done, as the device would.
    void finishPlayback() {
        // Does nothing before the first write. The header belongs to the code under test and must
        // still exist when this is called.
        if (written_) storeDeviceField(written_->Flags, loadDeviceField(written_->Flags) | kWaveHeaderDone);
    }

    // The functions look up current() on each call instead of remembering this object. A table
    // therefore needs some fake alive while it is used, and answers from the newest one even if an
    // older fake built it.
    WinmmTable table() const {
        WinmmTable t{};
        t.waveOutGetNumDevs = [] { return static_cast<uint32_t>(current()->Outputs.size()); };
        t.waveOutGetDevCapsW = [](uintptr_t id, WaveOutCaps* caps, uint32_t size) {
            // The caller must pass the exact structure size, 84 bytes here and 80 for inputs; any
            // other size is answered like an unknown device. Caps queries and device counts are
            // not logged in calls().
            return current()->caps(current()->Outputs, id, caps->ProductName, size == 84);
        };
        t.waveInGetNumDevs = [] { return static_cast<uint32_t>(current()->Inputs.size()); };
        t.waveInGetDevCapsW = [](uintptr_t id, WaveInCaps* caps, uint32_t size) {
            return current()->caps(current()->Inputs, id, caps->ProductName, size == 80);
        };
        // The unnamed callback, instance and flag arguments are ignored, so code that waits for a
        // callback would never be woken by this fake.
        t.waveOutOpen = [](WaveHandle* h, uint32_t id, const WaveFormat* f, uintptr_t, uintptr_t, uint32_t) {
            return current()->open("waveOutOpen", h, id, f);
        };
        t.waveOutPrepareHeader = [](WaveHandle h, WaveHeader* hdr, uint32_t) {
            // Samples are noted before the result is decided, so preparedSamples() also shows
            // those of a prepare call that was told to fail.
            current()->notePrepared(hdr);
            return current()->call("waveOutPrepareHeader", h);
        };
        t.waveOutWrite = [](WaveHandle h, WaveHeader* hdr, uint32_t) {
            // call() has released the mutex by the time it returns, so the lines below run
            // unlocked. The header is remembered even when the write fails.
            MMResult r = current()->call("waveOutWrite", h);
            current()->written_ = hdr;
            // The flag is set before waveOutWrite returns, so a caller that polls afterwards sees
            // a finished buffer at its first look.
            if (r == kMMSysErrNoError && current()->PlaybackCompletes)
                storeDeviceField(hdr->Flags, loadDeviceField(hdr->Flags) | kWaveHeaderDone);
            return r;
        };
        t.waveOutReset = [](WaveHandle h) { return current()->call("waveOutReset", h); };
        t.waveOutUnprepareHeader = [](WaveHandle h, WaveHeader*, uint32_t) {
            return current()->call("waveOutUnprepareHeader", h);
        };
        t.waveOutClose = [](WaveHandle h) { return current()->close("waveOutClose", h); };
        t.waveInOpen = [](WaveHandle* h, uint32_t id, const WaveFormat* f, uintptr_t, uintptr_t, uint32_t) {
            return current()->open("waveInOpen", h, id, f);
        };
        t.waveInPrepareHeader = [](WaveHandle h, WaveHeader*, uint32_t) {
            return current()->call("waveInPrepareHeader", h);
        };
        t.waveInAddBuffer = [](WaveHandle h, WaveHeader* hdr, uint32_t) { return current()->addBuffer(h, hdr); };
        t.waveInStart = [](WaveHandle h) { return current()->call("waveInStart", h); };
        t.waveInStop = [](WaveHandle h) { return current()->call("waveInStop", h); };
        // Only logged: buffers still waiting for a block are not handed back as done.
        t.waveInReset = [](WaveHandle h) { return current()->call("waveInReset", h); };
        t.waveInUnprepareHeader = [](WaveHandle h, WaveHeader*, uint32_t) {
            return current()->call("waveInUnprepareHeader", h);
        };
        t.waveInClose = [](WaveHandle h) { return current()->close("waveInClose", h); };
        return t;
    }

private:
    // A static inside an inline function is one object for the whole program, so all source files
    // that include this header share the same current fake.
    static FakeWinmm*& current() {
        static FakeWinmm* fake = nullptr;
        return fake;
    }

    // Records the call; its configured failure, or "invalid handle" for a
    // handle that is not open, else success.
    MMResult callLocked(const std::string& op, WaveHandle h, bool needsHandle = true) {
        // The caller must hold mu_; it is not recursive, so calling call() or count() from here
        // would deadlock. Failed calls are logged and counted too.
        calls_.push_back(op);
        int nth = counts_[op]++;
        auto f = failures_.find(op);
        if (f != failures_.end()) {
            auto r = f->second.find(nth);
            // A configured failure is looked up before the handle check, so it wins even for a
            // handle that is not open.
            if (r != f->second.end()) return r->second;
        }
        if (needsHandle && open_.count(h) == 0) return kMMSysErrInvalHandle;
        return kMMSysErrNoError;
    }
    MMResult call(const std::string& op, WaveHandle h) {
        std::lock_guard<std::mutex> lock(mu_);
        return callLocked(op, h);
    }
    // Copies the samples, so a test can compare them after the playback object and its buffer are
    // gone. BufferLength is in bytes, hence the division by 2; a null data pointer gives an empty
    // list.
    void notePrepared(const WaveHeader* hdr) {
        std::lock_guard<std::mutex> lock(mu_);
        const int16_t* data = reinterpret_cast<const int16_t*>(hdr->Data);
        prepared_.assign(data, data + (data ? hdr->BufferLength / 2 : 0));
    }
    MMResult caps(const std::vector<Device>& list, uintptr_t id, char16_t* name, bool rightSize) {
        if (id >= list.size() || !rightSize) return kMMSysErrBadDeviceID;
        if (list[id].CapsResult != kMMSysErrNoError) return list[id].CapsResult;
        // Names are cut to 32 units. One that long fills the field with no terminating zero, so a
        // reader must stop at the end of the field by itself.
        std::u16string n = list[id].Name.substr(0, 32);
        std::copy(n.begin(), n.end(), name);
        if (n.size() < 32) name[n.size()] = 0;
        return kMMSysErrNoError;
    }
    MMResult open(const std::string& op, WaveHandle* h, uint32_t id, const WaveFormat* f) {
        std::lock_guard<std::mutex> lock(mu_);
        // No handle exists yet, so the handle check is turned off.
        MMResult r = callLocked(op, 0, false);
        // ID and format are recorded even for an open that fails; *h is written only on success.
        openedIDs_.push_back(id);
        lastFormat_ = *f;
        if (r != kMMSysErrNoError) return r;
        *h = nextHandle_++;
        open_.insert(*h);
        return r;
    }
    MMResult close(const std::string& op, WaveHandle h) {
        std::lock_guard<std::mutex> lock(mu_);
        MMResult r = callLocked(op, h);
        // A close that fails leaves the handle open, so openHandles() still counts it. After a
        // successful close, a second one gets the invalid handle result.
        if (r == kMMSysErrNoError) open_.erase(h);
        return r;
    }
    MMResult addBuffer(WaveHandle h, WaveHeader* hdr) {
        std::lock_guard<std::mutex> lock(mu_);
        MMResult r = callLocked("waveInAddBuffer", h);
        // Returning before a block is taken keeps the queue intact: a refused buffer costs no
        // capture data, and the next accepted one gets the block.
        if (r != kMMSysErrNoError) return r;
        // Filled on the thread that queues it, as if the device had been
        // quick: the reader never races the fake.
        storeDeviceField(hdr->Flags, loadDeviceField(hdr->Flags) & ~kWaveHeaderDone);
        // With no block queued the header stays not done, as with a device that is still
        // recording.
        if (!pending_.empty()) {
            std::vector<int16_t> block = std::move(pending_.front());
            pending_.pop_front();
            // A block longer than the buffer loses its tail: 100 samples are 200 bytes, and a
            // 120-byte buffer keeps the first 60 samples. The other 40 are gone, because the block
            // has already left the queue.
            size_t bytes = std::min<size_t>(block.size() * 2, hdr->BufferLength);
            if (bytes > 0) std::memcpy(hdr->Data, block.data(), bytes);
            // The length is stored before the done flag, so a reader that waits for the flag finds
            // the length that belongs to it.
            storeDeviceField(hdr->BytesRecorded, static_cast<uint32_t>(bytes));
            storeDeviceField(hdr->Flags, loadDeviceField(hdr->Flags) | kWaveHeaderDone);
        }
        return r;
    }

    // Null for the outermost fake.
    FakeWinmm* previous_;
    // Mutable so that the const getters can lock it.
    mutable std::mutex mu_;
    std::vector<std::string> calls_;
    std::map<std::string, int> counts_;
    // Operation name, then call number, then result. Call numbers only go up, so each entry takes
    // effect at most once.
    std::map<std::string, std::map<int, MMResult>> failures_;
    std::deque<std::vector<int16_t>> pending_;
    std::set<WaveHandle> open_;
    std::vector<uint32_t> openedIDs_;
    WaveFormat lastFormat_{};
    // Starts above 0 and counts up, so an open handle is never 0, which the playback code uses for
    // "no device", and a closed handle's value is not handed out again.
    WaveHandle nextHandle_ = 0x5A00;
    WaveHeader* written_ = nullptr;
    std::vector<int16_t> prepared_;
};

}  // namespace qav
