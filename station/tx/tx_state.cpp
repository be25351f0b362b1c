#include "station/tx/tx_state.h"

namespace qav {

TransmitterClaim& TransmitterClaim::operator=(TransmitterClaim&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = other.owner_;
        answer_ = other.answer_;
        other.owner_ = nullptr;
    }
    return *this;
}

void TransmitterClaim::release() {
    if (Transmitter* owner = owner_) {
        owner_ = nullptr;
        owner->giveBack();
    }
}

TransmitterClaim Transmitter::take(TakeRule rule) {
    // Read under the lock: closing begins before the closer asks busy, which
    // then waits for this take if it was let through.
    std::lock_guard<std::mutex> lock(txMu_);
    if (closing_.closing() && rule == TakeRule::Open) return TransmitterClaim(nullptr, TransmitterClaim::Closing);
    if (busy_) return TransmitterClaim(nullptr, TransmitterClaim::Busy);
    busy_ = true;
    return TransmitterClaim(this, TransmitterClaim::Taken);
}

void Transmitter::giveBack() {
    {
        std::lock_guard<std::mutex> lock(txMu_);
        busy_ = false;
    }
    tell(WindowNews::TransmitterChanged);
}

bool Transmitter::busy() const {
    std::lock_guard<std::mutex> lock(txMu_);
    return busy_;
}

void Transmitter::setStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(statusMu_);
        status_ = text;
    }
    tell(WindowNews::TransmitStatus);
}

std::string Transmitter::status() const {
    std::lock_guard<std::mutex> lock(statusMu_);
    return status_;
}

}  // namespace qav
