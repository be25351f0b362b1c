#pragma once
// The station configuration: the record, its defaults and its text file.

#include <cstdint>
#include <string>

namespace qav {

struct Config {
    std::string Mode;
    std::string MyCall;
    std::string Dest;
    std::string Path;
    std::string AudioInput;
    std::string AudioOutput;
    int64_t RXThreshold = 0;
    bool AutoStartRX = false;
    std::string Keying;
    std::string ExtCOM;
    std::string ExtLine;
    bool ExtInvert = false;
    int64_t RigModel = 0;
    std::string RigName;
    std::string RigCOM;
    int64_t RigBaud = 0;
    std::string PositionSource;
    std::string ManualLat;
    std::string ManualLon;
    std::string GPSCOM;
    int64_t GPSBaud = 0;
    std::string BeaconMode;
    std::string FixedInterval;
    std::string APRSComment;
    std::string DigiMode;
    std::string DigiCall;
    int64_t DigiMaxHops = 0;
    int64_t DigiDupeSeconds = 0;

    bool operator==(const Config& other) const;
    bool operator!=(const Config& other) const { return !(*this == other); }
};

Config defaultConfig();

// exeDir() joined with "QAV_v1.0_BETA.cfg".
std::string cfgPath();

// The file's text for a record (29 CR LF lines).
std::string formatConfigText(const Config& cfg);

// A record from a file's text, starting from the defaults.
Config parseConfigText(const std::string& content);

}  // namespace qav
