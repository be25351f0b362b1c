#pragma once
// The station's transmissions and digipeater (Windows build): the hooks
// every transmission shares, on the station's clock, keyer, wave table,
// log, transmit flag and status and its one receive engine; and the one
// digipeater, fed by the decode worker.

#include "station/digi/digi_schedule.h"
#include "station/tx/transmit_sequence.h"

namespace qav {

#ifdef _WIN32
// Without the window's parts (boxes, packet monitor, beacon memory), which
// an operator transmission adds.
TransmitHooks stationTransmitHooks();

// Resumes the station's receive after a transmission or PTT test paused
// it, unless the station is closing: closing has stopped receive, which
// stays off.
void resumeStationReceive(const PausedRX& paused);

// Created at first use and never destroyed: scheduling and transmission
// threads may still use it while the process exits.
DigiScheduler& stationDigipeater();
#endif

}  // namespace qav
