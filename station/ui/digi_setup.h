#pragma once
// The APRS Digipeater Setup dialog's rules, apart from its window: what the
// fields show for a configuration, and the checks and the monitor report of
// SAVE / CLOSE.

#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"
#include "station/config/config.h"

namespace qav {

constexpr const char* kDigiHopChoices[] = {"1", "2"};
constexpr const char* kDigiHoldOffChoices[] = {"10 sec", "30 sec", "60 sec"};

// The callsign field's first text: DigiCall, or MyCall when DigiCall is blank.
std::string digiCallShown(const Config& cfg);
// "%d sec" of DigiDupeSeconds, which selects nothing (and so the first
// choice) when it is not one of the choices.
std::string digiHoldOffText(const Config& cfg);

// The dialog's texts as read from its controls.
struct DigiFields {
    std::string Mode;
    std::string Call;
    std::string MaxHops;
    std::string HoldOff;
};

struct DigiSettings {
    std::string Mode;
    std::string Call;
    int64_t MaxHops = 0;
    int64_t DupeSeconds = 0;
};

// `digiCapture`'s checks, in order. myCall gives the station's own callsign
// for an empty callsign field when the digipeater is on.
Result<DigiSettings> checkDigiFields(const DigiFields& fields, const std::function<std::string()>& myCall);

void applyDigiSettings(Config& cfg, const DigiSettings& s);

// The packet-monitor report of the new state.
std::string digiStateLine(const DigiSettings& s);

}  // namespace qav
