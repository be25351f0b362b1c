#pragma once
// Keying the transmitter as a resource. Every user of the radio (the PTT
// test, operator transmissions, digipeats) keys through one Keyer: a Keying
// owns the transmitter from the rig's start to the end of its use and, when
// it goes away, releases a transmitter still keyed and ends rigctld, so the
// clean-up holds on every way out. The Keyer also knows what is keyed at any
// moment, so the program can release it before it exits even when the
// thread that keyed it is stuck.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "station/config/config.h"
#include "station/station_closing.h"

namespace qav {

// A started Hamlib session as the transmitter uses it.
class PTTRig {
public:
    virtual ~PTTRig() = default;
    virtual Error PTTTimeout(bool on, std::chrono::nanoseconds deadline) = 0;
    // Ends rigctld.
    virtual void Close() = 0;
};

// What keying reaches outside itself.
struct KeyerPlatform {
    std::function<Error(const std::string& port, const std::string& line, bool on, bool invert)> ExternalPTT;
    std::function<Result<std::unique_ptr<PTTRig>>(const Config& cfg)> StartHamlib;
    // Sends the release to a running rigctld over a connection of its own,
    // for when the thread that owns the session cannot.
    std::function<Error(std::chrono::nanoseconds deadline)> ReleaseRigAside;
};

constexpr std::chrono::milliseconds kCleanupReleaseDeadline{2000};

class Keyer;

// One use of the transmitter with the keying of its configuration:
// "EXTERNAL INTERFACE" keys a serial line, "HAMLIB PTT" a rig through
// rigctld; any other keying keys nothing and is never marked keyed.
class Keying {
public:
    ~Keying();
    Keying(const Keying&) = delete;
    Keying& operator=(const Keying&) = delete;

    // "HAMLIB PTT": starts rigctld. Any other keying: nothing. Refused once
    // the keyer has been closed.
    Error startRig();
    // Keys; on success the transmitter is marked keyed. "HAMLIB PTT" sends
    // the key command with the 2-second deadline on the started rig.
    // Refused, whatever the keying, once the keyer has been closed; a key
    // command still under way when it closed is released again here.
    Error key();
    // The normal release, with the keying's release deadline. The mark is
    // cleared whatever the outcome; nothing happens when not marked keyed.
    Error release();
    // The clean-up release: when still marked keyed, releases with the
    // 2-second deadline and lets any error go.
    void releaseIfKeyed();
    // Ends rigctld if this keying started it; true when it had.
    bool closeRig();

    bool keyed() const { return keyed_; }

private:
    friend class Keyer;
    Keying(Keyer& keyer, Config cfg);
    Error releaseWith(std::chrono::nanoseconds hamlibDeadline);

    Keyer& keyer_;
    const Config cfg_;
    std::unique_ptr<PTTRig> rig_;
    bool keyed_ = false;
};

class Keyer {
public:
    // closing is the station's, which forceRelease moves on; without one
    // the keyer keeps its own.
    explicit Keyer(KeyerPlatform platform, StationClosing* closing = nullptr)
        : platform_(std::move(platform)), closing_(closing != nullptr ? *closing : alone_) {}
    Keyer(const Keyer&) = delete;
    Keyer& operator=(const Keyer&) = delete;

    // Nothing is started or keyed yet.
    std::unique_ptr<Keying> begin(const Config& cfg);

    // Whether some keying may hold the transmitter keyed: from its key
    // attempt until its release or the end of its rig.
    bool atRisk() const;

    // For the end of the program: closes keying (the stage KeyingClosed),
    // so that nothing keys from now on, and releases whatever a keying may
    // still hold keyed, without touching that keying (its thread may be
    // blocked in it), through the serial port or a connection of its own to
    // rigctld. One line per release, for the log; none when nothing was at
    // risk.
    std::vector<std::string> forceRelease();

private:
    friend class Keying;

    struct AtRisk {
        const Keying* Owner;
        Config Cfg;
    };
    // False, marking nothing, once keying is closed: a keying marked
    // before is in forceRelease's list, one refused here never keys.
    bool markAtRisk(const Keying* owner, const Config& cfg);
    void clearAtRisk(const Keying* owner);
    bool closed() const { return closing_.reached(StationClosing::Stage::KeyingClosed); }

    const KeyerPlatform platform_;
    StationClosing alone_;
    StationClosing& closing_;
    mutable std::mutex mu_;  // guards atRisk_
    std::vector<AtRisk> atRisk_;
};

}  // namespace qav
