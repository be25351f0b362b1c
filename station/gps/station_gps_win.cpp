/*
 * Holds the process's one GPS receiver, created on first use and handed the wake-up function.
 * Starting stops the earlier reader first, so a changed configuration takes effect.
 */
#include "station/gps/station_gps.h"

#include <atomic>

#include "station/config/config.h"
#include "station/config/log.h"

namespace qav {

namespace {

std::atomic<GPSWake> wakeUp{nullptr};

void postGPS() {
    // Loaded once, so the pointer tested is the pointer called.
    if (GPSWake wake = wakeUp.load()) wake();
}

void stopReader() {
    if (!stationGPSReceiver().stop())
        logLine("GPS reader still reading after its stop; it ends when its read returns");
}

}  // namespace

void setGPSWake(GPSWake wake) { wakeUp.store(wake); }

GPSReceiver& stationGPSReceiver() {
    // Never destroyed: the program's end stops the reader explicitly.
    static GPSReceiver* const receiver =
        new GPSReceiver(GPSReaderParts{&windowsSerialOps(), &stationGPS(), &systemClock(), postGPS});
    return *receiver;
}

void startGPS() {
    stopReader();
    stationGPSReceiver().start(currentConfig());
}

void stopGPS() { stopReader(); }

}  // namespace qav
