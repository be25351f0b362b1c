#pragma once
// Closing as one state of the station, read by every part that must start
// nothing once the station closes: the transmitter, the keyer, the receive
// engine, the digipeater and the station's own requests. It only moves on,
// through stages that the end of the station reaches in order
// (station/station_end.h), so each part refuses from the moment its stage
// is reached. A part used on its own, outside a station, keeps a state of
// its own.

#include <atomic>

namespace qav {

class StationClosing {
public:
    enum class Stage {
        Open,
        // The operator closed the station (the close box or Exit), or it
        // ends after a failed start-up: no transmission of any kind starts
        // from here on; the transmissions under way are all it waits for.
        Closing,
        // Whatever was keyed has been released by force: nothing keys.
        KeyingClosed,
        // Receive is shut down for good: it neither starts nor resumes.
        ReceiveShut,
    };

    // Moves on to stage; no change when the station is there or past it.
    // Any thread.
    void reach(Stage stage) {
        Stage now = stage_.load();
        while (now < stage && !stage_.compare_exchange_weak(now, stage)) {
        }
    }
    bool reached(Stage stage) const { return stage_.load() >= stage; }
    bool closing() const { return reached(Stage::Closing); }

private:
    std::atomic<Stage> stage_{Stage::Open};
};

}  // namespace qav
