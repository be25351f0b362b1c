#include "station/tx/tx_timing.h"

#include "station/config/choices.h"
#include "station/config/rig_models.h"
#include "station/ptt/hamlib_session.h"

namespace qav {

bool slowRigTiming(const Config& cfg) {
    return keyingOf(cfg.Keying) == KeyingKind::HamlibPTT && cfg.RigModel == kXiegu6100Model;
}

std::chrono::milliseconds rxReleaseSettle(const Config& cfg) {
    return std::chrono::milliseconds(slowRigTiming(cfg) ? 220 : 80);
}

std::chrono::milliseconds rxResumeSettle(const Config& cfg) {
    return std::chrono::milliseconds(slowRigTiming(cfg) ? 350 : 120);
}

std::chrono::milliseconds hamlibReleaseDeadline(const Config& cfg) {
    return slowRigTiming(cfg) ? rigReleaseDeadline(cfg.RigModel) : std::chrono::milliseconds(2000);
}

}  // namespace qav
