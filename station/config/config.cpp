#include "station/config/config.h"

#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ascii_case.h"
#include "common/exe_dir.h"
#include "common/parse_number.h"
#include "common/trim_space.h"

namespace qav {

namespace {

struct TextKey {
    std::string_view key;
    std::string Config::*field;
};

struct IntegerKey {
    std::string_view key;
    int64_t Config::*field;
    int64_t min;
    int64_t max;
};

struct BooleanKey {
    std::string_view key;
    bool Config::*field;
};

constexpr int64_t kAnyMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kAnyMax = std::numeric_limits<int64_t>::max();

const TextKey kTextKeys[] = {
    {"mode", &Config::Mode},
    {"my_call", &Config::MyCall},
    {"dest", &Config::Dest},
    {"path", &Config::Path},
    {"audio_input", &Config::AudioInput},
    {"audio_output", &Config::AudioOutput},
    {"keying", &Config::Keying},
    {"ext_com", &Config::ExtCOM},
    {"ext_line", &Config::ExtLine},
    {"rig_name", &Config::RigName},
    {"rig_com", &Config::RigCOM},
    {"position_source", &Config::PositionSource},
    {"manual_lat", &Config::ManualLat},
    {"manual_lon", &Config::ManualLon},
    {"gps_com", &Config::GPSCOM},
    {"beacon_mode", &Config::BeaconMode},
    {"fixed_interval", &Config::FixedInterval},
    {"aprs_comment", &Config::APRSComment},
    {"digi_mode", &Config::DigiMode},
    {"digi_call", &Config::DigiCall},
};

const IntegerKey kIntegerKeys[] = {
    {"rx_threshold", &Config::RXThreshold, kAnyMin, kAnyMax},
    {"rig_model", &Config::RigModel, kAnyMin, kAnyMax},
    {"rig_baud", &Config::RigBaud, kAnyMin, kAnyMax},
    {"gps_baud", &Config::GPSBaud, kAnyMin, kAnyMax},
    {"digi_max_hops", &Config::DigiMaxHops, 1, 2},
    {"digi_dupe_seconds", &Config::DigiDupeSeconds, 10, 120},
};

const BooleanKey kBooleanKeys[] = {
    {"auto_start_rx", &Config::AutoStartRX},
    {"ext_invert", &Config::ExtInvert},
};

bool parseBoolean(std::string_view text) { return text == "1" || equalIgnoringAsciiCase(text, "true"); }

void applyLine(Config& cfg, std::string_view key, std::string_view value) {
    for (const auto& k : kTextKeys) {
        if (key == k.key) {
            cfg.*k.field = std::string(value);
            return;
        }
    }
    for (const auto& k : kIntegerKeys) {
        if (key == k.key) {
            Result<int64_t> number = parseInteger(value);
            if (number.ok() && number.Value >= k.min && number.Value <= k.max) cfg.*k.field = number.Value;
            return;
        }
    }
    for (const auto& k : kBooleanKeys) {
        if (key == k.key) {
            cfg.*k.field = parseBoolean(value);
            return;
        }
    }
}

// A line break inside a value would start a line of its own in the file and
// could set another key when the file is read back.
std::string singleLine(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

bool Config::operator==(const Config& o) const {
    auto fields = [](const Config& c) {
        return std::tie(c.Mode, c.MyCall, c.Dest, c.Path, c.AudioInput, c.AudioOutput, c.RXThreshold,
                        c.AutoStartRX, c.Keying, c.ExtCOM, c.ExtLine, c.ExtInvert, c.RigModel, c.RigName,
                        c.RigCOM, c.RigBaud, c.PositionSource, c.ManualLat, c.ManualLon, c.GPSCOM, c.GPSBaud,
                        c.BeaconMode, c.FixedInterval, c.APRSComment, c.DigiMode, c.DigiCall, c.DigiMaxHops,
                        c.DigiDupeSeconds);
    };
    return fields(*this) == fields(o);
}

Config defaultConfig() {
    Config c;
    c.Mode = "PACKET";
    c.MyCall = "";
    c.Dest = "CQ";
    c.Path = "DIRECT";
    c.AudioInput = "Windows Default / WAVE_MAPPER";
    c.AudioOutput = "Windows Default / WAVE_MAPPER";
    c.RXThreshold = 350;
    c.AutoStartRX = false;
    c.Keying = "RECEIVE ONLY";
    c.ExtCOM = "";
    c.ExtLine = "RTS";
    c.ExtInvert = false;
    c.RigModel = 0;
    c.RigName = "None / Select Radio";
    c.RigCOM = "";
    c.RigBaud = 0;
    c.PositionSource = "MANUAL / FIXED";
    c.ManualLat = "";
    c.ManualLon = "";
    c.GPSCOM = "";
    c.GPSBaud = 4800;
    c.BeaconMode = "OFF";
    c.FixedInterval = "10 min";
    c.APRSComment = "QAV1200";
    c.DigiMode = "OFF";
    c.DigiCall = "";
    c.DigiMaxHops = 2;
    c.DigiDupeSeconds = 30;
    return c;
}

std::string cfgPath() { return joinPath(exeDir(), "QAV_v1.0_BETA.cfg"); }

std::string formatConfigText(const Config& c) {
    std::string out = "# QAV v1.0 BETA\r\n";
    auto text = [&out](const char* key, const std::string& value) {
        out += key;
        out += '=';
        out += singleLine(value);
        out += "\r\n";
    };
    auto integer = [&out](const char* key, int64_t value) {
        out += key;
        out += '=';
        out += std::to_string(value);
        out += "\r\n";
    };
    auto boolean = [&integer](const char* key, bool value) { integer(key, value ? 1 : 0); };

    text("mode", c.Mode);
    text("my_call", c.MyCall);
    text("dest", c.Dest);
    text("path", c.Path);
    text("audio_input", c.AudioInput);
    text("audio_output", c.AudioOutput);
    integer("rx_threshold", c.RXThreshold);
    boolean("auto_start_rx", c.AutoStartRX);
    text("keying", c.Keying);
    text("ext_com", c.ExtCOM);
    text("ext_line", c.ExtLine);
    boolean("ext_invert", c.ExtInvert);
    integer("rig_model", c.RigModel);
    text("rig_name", c.RigName);
    text("rig_com", c.RigCOM);
    integer("rig_baud", c.RigBaud);
    text("position_source", c.PositionSource);
    text("manual_lat", c.ManualLat);
    text("manual_lon", c.ManualLon);
    text("gps_com", c.GPSCOM);
    integer("gps_baud", c.GPSBaud);
    text("beacon_mode", c.BeaconMode);
    text("fixed_interval", c.FixedInterval);
    text("aprs_comment", c.APRSComment);
    text("digi_mode", c.DigiMode);
    text("digi_call", c.DigiCall);
    integer("digi_max_hops", c.DigiMaxHops);
    integer("digi_dupe_seconds", c.DigiDupeSeconds);
    return out;
}

Config parseConfigText(const std::string& content) {
    Config cfg = defaultConfig();
    std::string_view rest = content;
    while (!rest.empty()) {
        size_t lf = rest.find('\n');
        std::string_view line = trimSpace(rest.substr(0, lf));
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        applyLine(cfg, trimSpace(line.substr(0, eq)), trimSpace(line.substr(eq + 1)));
    }
    // Files from before the digipeater existed have no digi_call line; the
    // station callsign is the natural digipeater callsign for them. The key
    // as read decides, so "digi_call = N0DIG" written by hand is kept.
    if (cfg.DigiCall.empty()) cfg.DigiCall = cfg.MyCall;
    return cfg;
}

}  // namespace qav
