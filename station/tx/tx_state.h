#pragma once
// The transmitter's shared state: who holds it, so that one user of the
// radio keys it at a time; whether the station is closing; and the one-line
// status text the main window shows in its PTT label.

#include <mutex>
#include <string>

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
    // (SEND follows).
    explicit Transmitter(StationEvents* events = nullptr) : events_(events) {}
    // Every claim must have gone before.
    ~Transmitter() = default;
    Transmitter(const Transmitter&) = delete;
    Transmitter& operator=(const Transmitter&) = delete;

    enum class TakeRule {
        Open,                   // refused once closing has begun
        AcceptedBeforeClosing,  // the operator's request, accepted before closing began
    };
    // A held claim unless another claim holds the transmitter or the
    // station is closing (by rule); such a refusal changes nothing.
    TransmitterClaim take(TakeRule rule = TakeRule::Open);
    bool busy() const;

    // From the moment the operator closes the station (the close box or
    // Exit) no transmission of any kind starts: the transmissions under way
    // are all it waits for before it ends. A new main window opens the
    // station again.
    void setClosing(bool closing);
    bool closing() const;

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
    mutable std::mutex txMu_;  // the transmit mutex: guards busy_ and closing_
    bool busy_ = false;
    bool closing_ = false;
    mutable std::mutex statusMu_;  // guards status_ alone
    std::string status_;
};

}  // namespace qav
