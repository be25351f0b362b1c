#pragma once
// What the client interfaces say about their clients, bounded per address:
// within a window, the first few lines about one remote address are said
// one by one and the rest only counted, and once the window has ended the
// counts are said in one line. A program that connects and closes in a
// loop, or reconnects to start its complaints afresh, then costs the log a
// fixed number of lines per window, however fast it goes.
//
// Addresses are IPv4 in host order (a.b.c.d is a << 24 | ... | d). Only so
// many addresses are followed one by one; lines about others while the
// table is full share one entry, "other addresses", so the table and the
// lines stay bounded whatever the number of addresses.
//
// Not thread-safe: one thread (a server's) owns it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"

namespace qav {

struct ClientLineLimits {
    int PerWindow = 5;  // lines said one by one per address and window
    std::chrono::seconds Window{60};
    size_t Addresses = 8;  // followed one by one; the rest share one entry
};

// Lines held back about one address in a window that has ended.
struct HeldLines {
    std::string From;  // "a.b.c.d", or "other addresses"
    std::chrono::seconds Window{};
    // How many of each kind, in the order first held ("connected", ...).
    std::vector<std::pair<std::string, size_t>> Counts;
};

class ClientLines {
public:
    explicit ClientLines(ClientLineLimits limits) : limits_(limits) {}

    // Whether a line of this kind about address may be said at now; when
    // not, it is counted for the summary.
    bool admit(uint32_t address, const std::string& kind, SteadyTime now);
    // The summaries of every window that has ended by now, each once.
    std::vector<HeldLines> takeEnded(SteadyTime now);
    // The summaries of every window, ended or not, which start afresh: for
    // a server that stops.
    std::vector<HeldLines> takeAll();

private:
    struct Entry {
        uint32_t Address;  // 0: other addresses (no peer has 0.0.0.0)
        SteadyTime Start;
        int Said = 0;
        std::vector<std::pair<std::string, size_t>> Held;
    };
    // Every entry when now is empty.
    void expire(std::optional<SteadyTime> now);

    const ClientLineLimits limits_;
    std::vector<Entry> entries_;
    std::vector<HeldLines> ended_;
};

// "a.b.c.d".
std::string ipv4Text(uint32_t address);
// "<name> clients from <from>, not logged one by one within <window>: 7
// connected, 7 disconnected".
std::string heldLinesText(const std::string& name, const HeldLines& held);

}  // namespace qav
