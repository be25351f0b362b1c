#pragma once
// The station's one keyer (Windows only), over its serial ports and rigctld.

#include "station/tx/keyer.h"

namespace qav {

#ifdef _WIN32
// Created at first use and never destroyed: a transmission thread may still
// hold a keying while the process exits.
Keyer& stationKeyer();
#endif

}  // namespace qav
