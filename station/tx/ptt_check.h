#pragma once
// The PTT test: keys the transmitter for 800 ms through the configured
// external interface or Hamlib, with receive paused around it, and reports
// the outcome. The sequence reaches everything outside itself through the
// hooks and the keyer, so that its order and clean-up can be checked with
// fakes.

#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "station/config/config.h"
#include "station/rx/rx_engine.h"
#include "station/station_events.h"
#include "station/tx/keyer.h"
#include "station/tx/tx_state.h"

namespace qav {

struct PTTTestHooks {
    std::function<void(const std::string& caption, const std::string& text, unsigned style)> Box;
    StationEvents* Events = nullptr;  // the log and the PTT label
    // The transmitter, held for the whole test: a claim that is not held
    // ends the test.
    std::function<TransmitterClaim()> TakeTransmitter;
    std::function<PausedRX()> PauseRX;
    std::function<void(const PausedRX& paused)> ResumeRX;
    Clock* Time = nullptr;
    Keyer* PTT = nullptr;
};

constexpr const char* kPTTTestCaption = "PTT Test";
constexpr const char* kPTTTestBusyText =
    "A transmission or another PTT test is in progress. Run the PTT test again when it has finished.";

// What the test says, in an information box, instead of keying when the
// keying has no PTT command to test (VOX, RECEIVE ONLY); nothing when it
// has one.
std::optional<std::string> pttTestRefusal(const Config& cfg);

// The whole test on the calling thread, with cfg as captured when the
// operator pressed PTT TEST.
void runPTTTest(const Config& cfg, const PTTTestHooks& hooks);

}  // namespace qav
