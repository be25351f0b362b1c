#include "station/tx/keyer.h"

#include <algorithm>

#include "common/format.h"
#include "station/config/choices.h"
#include "station/tx/tx_timing.h"

namespace qav {

namespace {

bool external(const Config& cfg) { return keyingOf(cfg.Keying) == KeyingKind::ExternalInterface; }
bool hamlib(const Config& cfg) { return keyingOf(cfg.Keying) == KeyingKind::HamlibPTT; }

Error closingError() { return Error::fail("the station is closing"); }

}  // namespace

Keying::Keying(Keyer& keyer, Config cfg) : keyer_(keyer), cfg_(std::move(cfg)) {}

Keying::~Keying() {
    // The release needs the rig's session, so it comes before closeRig. List entries know their
    // owner by address, so none may outlive this object.
    releaseIfKeyed();
    closeRig();
    keyer_.clearAtRisk(this);
}

Error Keying::startRig() {
    if (!hamlib(cfg_) || rig_ != nullptr) return Error();
    // The keyer can still close while rigctld is starting; key() then refuses, and the destructor
    // ends the rig.
    if (keyer_.closed()) return closingError();
    Result<std::unique_ptr<PTTRig>> rig = keyer_.platform_.StartHamlib(cfg_);
    if (!rig.ok()) return rig.Err;
    rig_ = std::move(rig.Value);
    return Error();
}

Error Keying::key() {
    const bool serial = external(cfg_);
    if (!serial && !hamlib(cfg_)) return keyer_.closed() ? closingError() : Error();
    if (!serial && rig_ == nullptr) return Error::fail("Hamlib session is not running");
    // Marked before the command, so a forced release also covers a key command that is stuck. The
    // closed check and the mark share one lock, leaving no gap between them.
    if (!keyer_.markAtRisk(this, cfg_)) return closingError();
    Error err = serial ? keyer_.platform_.ExternalPTT(cfg_.ExtCOM, cfg_.ExtLine, true, cfg_.ExtInvert)
                       : rig_->PTTTimeout(true, kHamlibKeyDeadline);
    if (err) {
        // A failed serial key has already put its lines back; a rig key
        // that timed out may still have keyed the rig, which stays at risk
        // until the rig is ended.
        if (serial) keyer_.clearAtRisk(this);
    } else {
        keyed_ = true;
    }
    // The forced release may have gone out while the key command was on
    // its way: this keying's own release comes after both.
    if (keyer_.closed()) {
        releaseIfKeyed();
        return err ? err : closingError();
    }
    return err;
}

Error Keying::release() { return releaseWith(hamlibReleaseDeadline(cfg_)); }

void Keying::releaseIfKeyed() {
    if (keyed_) (void)releaseWith(kCleanupReleaseDeadline);
}

Error Keying::releaseWith(std::chrono::nanoseconds hamlibDeadline) {
    if (!keyed_) return Error();
    // Cleared before sending, so a failed release is not sent again by the destructor.
    keyed_ = false;
    if (external(cfg_)) {
        Error err = keyer_.platform_.ExternalPTT(cfg_.ExtCOM, cfg_.ExtLine, false, cfg_.ExtInvert);
        keyer_.clearAtRisk(this);
        return err;
    }
    Error err = rig_->PTTTimeout(false, hamlibDeadline);
    // A rig that did not confirm the release stays listed until closeRig.
    if (!err) keyer_.clearAtRisk(this);
    return err;
}

bool Keying::closeRig() {
    if (rig_ == nullptr) return false;
    // Ending a rig that may still be keyed sends it the release first.
    rig_->Close();
    rig_.reset();
    // Cleared only after Close returns, so a forced release still covers a rig that is being
    // ended.
    keyer_.clearAtRisk(this);
    return true;
}

std::unique_ptr<Keying> Keyer::begin(const Config& cfg) { return std::unique_ptr<Keying>(new Keying(*this, cfg)); }

bool Keyer::atRisk() const {
    std::lock_guard<std::mutex> lock(mu_);
    return !atRisk_.empty();
}

std::vector<std::string> Keyer::forceRelease() {
    // Closed before the list is copied: a keying marks itself under the
    // lock and then finds keying closed, or is in the list.
    closing_.reach(StationClosing::Stage::KeyingClosed);
    std::vector<AtRisk> pending;
    {
        std::lock_guard<std::mutex> lock(mu_);
        pending = atRisk_;
    }
    std::vector<std::string> done;
    for (const AtRisk& a : pending) {
        const Config& cfg = a.Cfg;
        Error err = external(cfg) ? platform_.ExternalPTT(cfg.ExtCOM, cfg.ExtLine, false, cfg.ExtInvert)
                                  : platform_.ReleaseRigAside(kCleanupReleaseDeadline);
        const std::string how = external(cfg) ? format("%s on %s", cfg.ExtLine.c_str(), cfg.ExtCOM.c_str())
                                              : std::string("rigctld");
        done.push_back(err ? format("PTT forced release through %s failed: %s", how.c_str(), err.message().c_str())
                           : format("PTT forced release through %s", how.c_str()));
    }
    return done;
}

bool Keyer::markAtRisk(const Keying* owner, const Config& cfg) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed()) return false;
    for (const AtRisk& a : atRisk_)
        if (a.Owner == owner) return true;
    atRisk_.push_back(AtRisk{owner, cfg});
    return true;
}

void Keyer::clearAtRisk(const Keying* owner) {
    std::lock_guard<std::mutex> lock(mu_);
    atRisk_.erase(std::remove_if(atRisk_.begin(), atRisk_.end(), [owner](const AtRisk& a) { return a.Owner == owner; }),
                  atRisk_.end());
}

}  // namespace qav
