#pragma once
// One packet-engine (AGW) client, served as an engine with one radio port
// and no connected mode would serve it: the subset APRS and monitoring
// programs use.
//   'R' version, 'G' port list, 'g' port capabilities, 'y' frames waiting
//       on the port, 'Y' frames waiting on a connection (always 0): answered
//   'X' / 'x' register / unregister a callsign ('X' answered 1 or 0)
//   'm' / 'k' monitoring / raw frames on or off, for this client
//   'M' / 'V' unproto send without / with digipeaters, 'K' raw send:
//       transmit requests, refused with a log line when not valid; an
//       unproto PID of 0 is taken for F0, plain text
//   'C', 'v', 'c' connect: answered 'd', disconnected, at once
//   'D' connected data, 'd' disconnect and every other kind (among them 'H',
//       the heard list, and 'P', the login): ignored with a log line
// A header announcing more data than kAgwMaxDataLen drops the client.
//
// Not thread-safe: the owner serialises received and deliver.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "common/clock.h"
#include "common/error.h"
#include "station/link/agw.h"
#include "station/link/kiss.h"
#include "station/link/tnc_session.h"

namespace qav {

// The version a client is told: the packet-engine release the TCP interface
// was first described for, so a client expects everything served here.
constexpr uint32_t kAgwVersionMajor = 2000;
constexpr uint32_t kAgwVersionMinor = 20;

struct AgwSessionHooks {
    // How many of this session's frames wait to be sent.
    std::function<size_t()> Outstanding;
    // Queues an AX.25 frame without FCS for transmission.
    std::function<Error(Bytes frame)> Transmit;
    std::function<void(const std::string& message)> Log;
};

class AgwSession final : public TncSession {
public:
    // clock gives the monitor text its time of day and ages the count of
    // bytes heard that 'g' reports; it must outlive the session.
    AgwSession(Clock& clock, AgwSessionHooks hooks) : clock_(clock), hooks_(std::move(hooks)) {}

    bool received(ByteView bytes, Bytes& reply, std::string& reason) override;
    // With monitoring on: the monitor message of every frame, heard ('U',
    // 'I', 'S') or sent by the station ('T'). With raw frames on: 'K' with
    // every heard frame, port byte first; the station's own are not echoed,
    // so they are never taken for heard.
    Bytes deliver(const HeardFrame& frame) override;

private:
    void handle(const AgwMessage& message, Bytes& reply);
    void registerCall(const AgwHeader& h, Bytes& reply);
    void refuseConnect(const AgwHeader& h, Bytes& reply);
    void unproto(const AgwMessage& message);
    void rawSend(const AgwMessage& message);
    void transmit(const char* what, Bytes frame);
    void noteHeard(size_t bytes);
    uint32_t bytesHeardRecently();
    void forgetHeardBefore(SteadyTime start);
    void log(const std::string& message) const;

    Clock& clock_;
    AgwSessionHooks hooks_;
    AgwDecoder decoder_;
    bool monitoring_ = false;
    bool raw_ = false;
    // Sizes of the frames heard in the last two minutes, oldest first; at
    // 1200 baud that is at most a few hundred entries.
    std::deque<std::pair<SteadyTime, size_t>> heard_;
    // Why the last send failed: a refusal is logged once until the reason
    // changes or a frame is taken, not once per frame.
    std::string refusal_;
};

}  // namespace qav
