#include "station/ui/win/station_app_win.h"

#include <windows.h>

#include <memory>

#include "common/box_style.h"
#include "station/station.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

// The station from the start of the program to its end, however
// stationMain is left. A station some thread of which is still running at
// the end (its end has logged which) is left to the process's exit rather
// than destroyed: destroying it would wait for that thread.
class StationLifetime {
public:
    StationLifetime() : station_(std::make_unique<Station>(windowsStationPlatform())) {}
    ~StationLifetime() {
        if (!station_->shutdown(pumpMessages)) (void)station_.release();
    }
    StationLifetime(const StationLifetime&) = delete;
    StationLifetime& operator=(const StationLifetime&) = delete;

    Station& station() { return *station_; }

private:
    std::unique_ptr<Station> station_;
};

}  // namespace

int stationMain() {
    StationLifetime lifetime;
    Station& station = lifetime.station();
    station.config().load();
    station.log().line("QAV v1.0 BETA starting");
    station.runStartupChecks();

    Error err = registerClass();
    if (!err) err = createMain(station);
    if (err) {
        // No window exists to own the box, and nothing else would tell the
        // operator why the program did not appear.
        ownedBox(nullptr, "QAV", err.message(), kBoxError);
        return 1;
    }
    messageLoop();
    station.log().line("QAV v1.0 BETA closed");
    return 0;
}

}  // namespace qav
