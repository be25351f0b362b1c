#include "station/ui/digi_setup.h"

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/config/choices.h"
#include "station/modem/ax25.h"

namespace qav {

std::string digiCallShown(const Config& cfg) {
    return trimSpace(cfg.DigiCall).empty() ? cfg.MyCall : cfg.DigiCall;
}

std::string digiHoldOffText(const Config& cfg) { return format("%lld sec", static_cast<long long>(cfg.DigiDupeSeconds)); }

namespace {

// The first word of text, or nothing when it has none.
std::string_view firstWord(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    size_t end = text.find_first_of(blanks, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

Result<DigiSettings> checkDigiFields(const DigiFields& f, const std::function<std::string()>& myCall) {
    DigiSettings s;
    s.Mode = f.Mode;
    s.Call = asciiUpper(trimSpace(f.Call));
    const bool on = digiModeOf(s.Mode) != DigiModeKind::Off;
    if (s.Call.empty() && on) s.Call = myCall();
    if (on) {
        if (Result<ParsedAddr> a = parseAddr(s.Call); !a.ok()) return a.Err.prefixed("Digipeater callsign: ");
    }
    Result<int64_t> hops = parseInteger(f.MaxHops);
    if (!hops.ok() || (hops.Value != 1 && hops.Value != 2)) return Error::fail("Maximum WIDE hops must be 1 or 2");
    s.MaxHops = hops.Value;
    Result<int64_t> seconds = parseInteger(firstWord(f.HoldOff));
    s.DupeSeconds = seconds.ok() ? seconds.Value : 30;
    if (s.DupeSeconds < 10 || s.DupeSeconds > 120) return Error::fail("Duplicate holdoff must be 10 to 120 seconds");
    return s;
}

void applyDigiSettings(Config& cfg, const DigiSettings& s) {
    cfg.DigiMode = s.Mode;
    cfg.DigiCall = s.Call;
    cfg.DigiMaxHops = s.MaxHops;
    cfg.DigiDupeSeconds = s.DupeSeconds;
}

std::string digiStateLine(const DigiSettings& s) {
    if (digiModeOf(s.Mode) == DigiModeKind::Off) return "DIGI: OFF";
    return format("DIGI: %s call=%s max=%lld dupe=%llds", s.Mode.c_str(), s.Call.c_str(),
                  static_cast<long long>(s.MaxHops), static_cast<long long>(s.DupeSeconds));
}

}  // namespace qav
