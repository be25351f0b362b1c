#pragma once
// The station's GPS reader on the real serial ports, started and stopped by
// the window thread, telling the main window of news through a wake-up the
// window installs.

#include "station/gps/gps_reader.h"

namespace qav {

#ifdef _WIN32
// How the reader wakes the window (it posts WM_APP_GPS_STATUS). Installed
// once the main window exists; until then news waits for the next tick.
using GPSWake = void (*)();
void setGPSWake(GPSWake wake);

// The station's reader owner, over the station's fix; never destroyed.
GPSReceiver& stationGPSReceiver();

// Window thread: restarts the reader with a copy of the configuration.
void startGPS();
// Window thread, and the program's end: stops the reader.
void stopGPS();
#endif

}  // namespace qav
