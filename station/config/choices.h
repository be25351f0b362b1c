#pragma once
// The settings that take one of a few offered texts. The record keeps the
// text as the file and the window have it; the station decides by these
// values, so each text is spelled once, here. Texts match exactly, letter
// case included, and one that matches none of the offered texts (a hand-
// edited "vox") classifies as Other.

#include <cstddef>
#include <string_view>

namespace qav {

enum class KeyingKind { VOX, ExternalInterface, HamlibPTT, ReceiveOnly, Other };
// Indexed by the kinds, in the order the Radio / Audio dialog offers them.
inline constexpr const char* kKeyingNames[] = {"VOX", "EXTERNAL INTERFACE", "HAMLIB PTT", "RECEIVE ONLY"};

enum class ModeKind { Packet, APRS, Monitor, Other };
inline constexpr const char* kModeNames[] = {"PACKET", "APRS", "MONITOR"};

enum class PositionSourceKind { Manual, GPS, GPSWithManualBackup, Other };
inline constexpr const char* kPositionSourceNames[] = {"MANUAL / FIXED", "GPS", "GPS + MANUAL BACKUP"};

enum class BeaconModeKind { Off, FixedInterval, Adaptive, Other };
inline constexpr const char* kBeaconModeNames[] = {"OFF", "FIXED INTERVAL", "ADAPTIVE"};

enum class DigiModeKind { Off, FillIn, NewN, Other };
inline constexpr const char* kDigiModeNames[] = {"OFF", "WIDE1-1 FILL-IN", "WIDE1/WIDE2 NEW-N"};

namespace choices {

template <typename Kind, size_t N>
constexpr Kind kindOf(std::string_view text, const char* const (&names)[N]) {
    static_assert(static_cast<size_t>(Kind::Other) == N, "one name per kind, Other last");
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<Kind>(i);
    return Kind::Other;
}

// Other has no text: "".
template <typename Kind, size_t N>
constexpr const char* nameOf(Kind kind, const char* const (&names)[N]) {
    const size_t i = static_cast<size_t>(kind);
    return i < N ? names[i] : "";
}

}  // namespace choices

constexpr KeyingKind keyingOf(std::string_view text) { return choices::kindOf<KeyingKind>(text, kKeyingNames); }
constexpr const char* keyingName(KeyingKind kind) { return choices::nameOf(kind, kKeyingNames); }

constexpr ModeKind modeOf(std::string_view text) { return choices::kindOf<ModeKind>(text, kModeNames); }
constexpr const char* modeName(ModeKind kind) { return choices::nameOf(kind, kModeNames); }

constexpr PositionSourceKind positionSourceOf(std::string_view text) {
    return choices::kindOf<PositionSourceKind>(text, kPositionSourceNames);
}
constexpr const char* positionSourceName(PositionSourceKind kind) {
    return choices::nameOf(kind, kPositionSourceNames);
}

constexpr BeaconModeKind beaconModeOf(std::string_view text) {
    return choices::kindOf<BeaconModeKind>(text, kBeaconModeNames);
}
constexpr const char* beaconModeName(BeaconModeKind kind) { return choices::nameOf(kind, kBeaconModeNames); }

constexpr DigiModeKind digiModeOf(std::string_view text) { return choices::kindOf<DigiModeKind>(text, kDigiModeNames); }
constexpr const char* digiModeName(DigiModeKind kind) { return choices::nameOf(kind, kDigiModeNames); }

}  // namespace qav
