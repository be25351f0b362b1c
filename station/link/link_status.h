#pragma once
// What the client interfaces are doing, as the windows show it: each
// server's port, whether it listens and how many clients it has, and why it
// does not listen when it failed to start.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

// Port 0 is a server that is off. Problem is why a server that is on is
// not listening (empty when it is, or when nobody said).
struct LinkServerState {
    uint16_t Port = 0;
    bool Listening = false;
    size_t Clients = 0;
    std::string Problem;
};

struct LinkStatus {
    LinkServerState Kiss, Agw;
    bool Network = false;  // other computers may connect
};

// What is listening, server by server ("KISS on port 8001 (2 clients), AGW
// port 8000 not listening: <problem> - this computer only"); empty when
// both servers are off.
std::string linkStatusText(const LinkStatus& status);

// The Radio / Audio dialog's KISS/TNC note while both servers are off: they
// exist, so the note says where to turn them on.
constexpr const char* kLinkNoteOff =
    "KISS/TNC: client interfaces off; turn them on in Setup > Client Interfaces Setup.";

// The Radio / Audio dialog's KISS/TNC note: kLinkNoteOff while both servers
// are off, otherwise "KISS/TNC: " and linkStatusText.
std::string linkNoteText(const LinkStatus& status);

}  // namespace qav
