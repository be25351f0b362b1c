#pragma once
// What the TCP server asks of a client's protocol (KISS or the AGW
// interface): the server owns the connection, the session owns the meaning
// of its bytes. Both calls come from the server's thread alone.

#include <string>

#include "common/bytes.h"

namespace qav {

struct HeardFrame {
    Bytes Frame;  // AX.25, without the FCS
    bool Sent;    // the station's own transmission
};

class TncSession {
public:
    virtual ~TncSession() = default;
    // Bytes from the client; replies are appended to reply. False when the
    // client must be dropped (a stream that cannot be resynchronised), with
    // the reason.
    virtual bool received(ByteView bytes, Bytes& reply, std::string& reason) = 0;
    // What this client gets of a frame heard on the air or sent by the
    // station; may be empty.
    virtual Bytes deliver(const HeardFrame& frame) = 0;
};

}  // namespace qav
