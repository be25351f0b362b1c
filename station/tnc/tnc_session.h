#pragma once
#include <string>

#include "common/bytes.h"

namespace qav {

// station/tnc/tnc_session.h
struct HeardFrame { Bytes Frame; /* AX.25, no FCS */ bool Sent; /* the station's own transmission */ };
class TncSession {
public:
    virtual ~TncSession() = default;
    // Bytes from the client. Replies are appended to reply. Returns false when the
    // client must be dropped (a stream that cannot be resynchronised); reason says why.
    virtual bool received(ByteView bytes, Bytes& reply, std::string& reason) = 0;
    // What this client gets of a frame heard on the air or sent by the station (may be empty).
    virtual Bytes deliver(const HeardFrame& frame) = 0;
};

}  // namespace qav
