#include "station/link/client_lines.h"

#include <algorithm>
#include <optional>

#include "common/format.h"

namespace qav {

bool ClientLines::admit(uint32_t address, const std::string& kind, SteadyTime now) {
    expire(now);
    auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Address == address; });
    if (at == entries_.end()) {
        // The shared entry takes one place beyond the table's.
        const size_t own = static_cast<size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.Address != 0; }));
        if (own >= limits_.Addresses) address = 0;
        at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Address == address; });
        if (at == entries_.end()) at = entries_.insert(entries_.end(), Entry{address, now});
    }
    if (at->Said < limits_.PerWindow) {
        ++at->Said;
        return true;
    }
    auto held = std::find_if(at->Held.begin(), at->Held.end(), [&](const auto& h) { return h.first == kind; });
    if (held == at->Held.end()) {
        at->Held.emplace_back(kind, 1);
    } else {
        ++held->second;
    }
    return false;
}

std::vector<HeldLines> ClientLines::takeEnded(SteadyTime now) {
    expire(now);
    std::vector<HeldLines> out;
    out.swap(ended_);
    return out;
}

std::vector<HeldLines> ClientLines::takeAll() {
    expire(std::nullopt);
    std::vector<HeldLines> out;
    out.swap(ended_);
    return out;
}

void ClientLines::expire(std::optional<SteadyTime> now) {
    for (size_t i = 0; i < entries_.size();) {
        Entry& e = entries_[i];
        if (now && *now - e.Start < limits_.Window) {
            ++i;
            continue;
        }
        if (!e.Held.empty()) {
            ended_.push_back(HeldLines{e.Address == 0 ? "other addresses" : ipv4Text(e.Address), limits_.Window,
                                       std::move(e.Held)});
        }
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::string ipv4Text(uint32_t a) {
    return format("%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

std::string heldLinesText(const std::string& name, const HeldLines& held) {
    std::string counts;
    for (const auto& [kind, n] : held.Counts) {
        if (!counts.empty()) counts += ", ";
        counts += std::to_string(n) + " " + kind;
    }
    return name + " clients from " + held.From + ", not logged one by one within " + formatDuration(held.Window) + ": " +
           counts;
}

}  // namespace qav
