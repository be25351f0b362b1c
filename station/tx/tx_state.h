#pragma once
// The transmitter's shared state: who holds it, so that one user of the
// radio keys it at a time, and none once the station is closing; and the
// one-line status text the main window shows in its PTT label.

#include <mutex>
#include <string>

#include "station/station_closing.h"
#include "station/station_events.h"

namespace qav {

class Transmitter;

// The transmitter held by one user of the radio. Operator transmissions,
// digipeats and the PTT test each hold it before they touch the receive
// pause, the serial lines or rigctld, which they share. The claim goes with
// the work to the thread that does it and gives the transmitter back when
// it goes, however that thread ends.
class TransmitterClaim {
public:
    enum Answer {
        Taken,    // this claim holds the transmitter
        Busy,     // another claim holds it
        Closing,  // the station is closing: nothing new may start
    };

    TransmitterClaim(TransmitterClaim&& other) noexcept : owner_(other.owner_), answer_(other.answer_) {
        other.owner_ = nullptr;
    }
    TransmitterClaim& operator=(TransmitterClaim&& other) noexcept;
    TransmitterClaim(const TransmitterClaim&) = delete;
    TransmitterClaim& operator=(const TransmitterClaim&) = delete;
    ~TransmitterClaim() { release(); }

    Answer answer() const { return answer_; }
    bool held() const { return owner_ != nullptr; }
    // Gives the transmitter back now rather than when the claim goes; no
    // change when it is not held.
    void release();

private:
    friend class Transmitter;
    TransmitterClaim(Transmitter* owner, Answer answer) : owner_(owner), answer_(answer) {}

    Transmitter* owner_;
    Answer answer_;
};

class Transmitter {
public:
    // events, when given, are told with no lock held, on the thread that
    // caused it, WindowNews::TransmitStatus when the status text changed and
    // WindowNews::TransmitterChanged when a claim gave the transmitter back
    // (SEND follows). closing is the station's; without one the
    // transmitter never closes.
    explicit Transmitter(StationEvents* events = nullptr, const StationClosing* closing = nullptr)
        : events_(events), closing_(closing != nullptr ? *closing : alone_) {}
    // Every claim must have gone before.
    ~Transmitter() = default;
    Transmitter(const Transmitter&) = delete;
    Transmitter& operator=(const Transmitter&) = delete;

    enum class TakeRule {
        Open,                   // refused once closing has begun
        AcceptedBeforeClosing,  // the operator's request, accepted before closing began
    };
    // A held claim unless another claim holds the transmitter or the
    // station is closing (by rule); such a refusal changes nothing. A take
    // that succeeds before closing begins is seen by busy afterwards.
    TransmitterClaim take(TakeRule rule = TakeRule::Open);
    bool busy() const;

    // Replaces the status text and tells the window. Any thread.
    void setStatus(const std::string& text);
    // A copy of the status text; empty until the first setStatus.
    std::string status() const;

private:
    friend class TransmitterClaim;
    void giveBack();
    void tell(WindowNews news) const {
        if (events_ != nullptr) events_->news(news);
    }

    StationEvents* const events_;
    const StationClosing alone_;
    const StationClosing& closing_;
    mutable std::mutex txMu_;  // the transmit mutex: guards busy_
    bool busy_ = false;
    mutable std::mutex statusMu_;  // guards status_ alone
    std::string status_;
};

}  // namespace qav
