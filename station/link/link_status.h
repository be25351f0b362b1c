#pragma once
// What the client interfaces are doing, as the setup dialogs show it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

struct LinkServerState {
    uint16_t Port = 0;       // the configured port; 0 when the server is off
    bool Listening = false;
    size_t Clients = 0;
    std::string Problem;     // why a server that is on is not listening
};

struct LinkStatus {
    LinkServerState Kiss, Agw;
    bool Network = false;  // other computers may connect
};

}  // namespace qav
