#pragma once
// The station's transmissions and digipeater (Windows build): the hooks
// every transmission shares, on the station's clock, keyer, wave table,
// log, transmit flag and status and its one receive engine; and the one
// digipeater, fed by the decode worker.

#include "station/digi/digi_schedule.h"
#include "station/tx/transmit_sequence.h"
#include "station/tx/tx_state.h"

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

// The station's transmitter, never destroyed for the same reason. Its news
// wakes the window with refreshMode 0 after a new status text and 1 after
// a claim gave it back, once the window has installed its wake-up; until
// then the text is only stored.
Transmitter& stationTransmitter();
using TXStatusWake = void (*)(int refreshMode);
void setTXStatusWake(TXStatusWake wake);
// Wakes the window, if it exists, without changing the text.
void postTXStatus(int refreshMode);
#endif

}  // namespace qav
