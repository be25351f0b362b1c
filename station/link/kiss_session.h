#pragma once
// One KISS-over-TCP client: its data frames become transmit requests once
// they are seen to be AX.25, its parameter commands change the channel
// parameters, and every frame heard on the air is passed to it. KISS has
// no replies, and its framing resynchronises at the next FEND, so no input
// ever makes the client one to drop.
//
// Not thread-safe: the owner serialises received and deliver.

#include <functional>
#include <string>

#include "common/error.h"
#include "station/link/kiss.h"
#include "station/link/tnc_session.h"

namespace qav {

struct KissSessionHooks {
    // Queues an AX.25 frame without FCS for transmission, with the
    // session's channel parameters.
    std::function<Error(Bytes frame, const KissParams& params)> Transmit;
    std::function<void(const std::string& message)> Log;
};

class KissSession final : public TncSession {
public:
    explicit KissSession(KissSessionHooks hooks, KissParams params = KissParams())
        : hooks_(std::move(hooks)), params_(params) {}

    bool received(ByteView bytes, Bytes& reply, std::string& reason) override;
    // Frames heard on the air, on port 0. The station's own transmissions are
    // not echoed: a KISS host takes whatever it is given for heard.
    Bytes deliver(const HeardFrame& frame) override;

    const KissParams& params() const { return params_; }

private:
    void handle(const KissMessage& message);
    void log(const std::string& message) const;

    KissSessionHooks hooks_;
    KissParams params_;
    KissDecoder decoder_;
    // Why the last frame was not sent: a refusal is logged once until the
    // reason changes or a frame is taken, not once per frame.
    std::string refusal_;
};

}  // namespace qav
