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

// Created at first use and never destroyed: scheduling and transmission
// threads may still use it while the process exits.
DigiScheduler& stationDigipeater();
#endif

}  // namespace qav
