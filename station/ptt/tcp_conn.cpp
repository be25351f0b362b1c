#include "station/ptt/tcp_conn.h"

#include <algorithm>
#include <cstring>

#include "common/format.h"
#include "station/ptt/tcp_conn_internal.h"

namespace qav {

Result<std::string> LineReader::readLine() {
    std::string line;
    bool full = false;
    for (;;) {
        if (start_ == end_) {
            Result<size_t> n = conn_->read(buf_, sizeof buf_);
            if (!n.ok()) return n.Err;
            start_ = 0;
            end_ = n.Value;
        }
        const char* from = buf_ + start_;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        size_t take = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : end_ - start_;
        if (!full) {
            size_t room = kBufferSize - line.size();
            line.append(from, std::min(take, room));
            full = line.size() == kBufferSize;
        }
        start_ += take;
        if (lf != nullptr) return line;
    }
}

bool parseIPv4Address(const std::string& address, uint8_t ip[4], uint16_t* port) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    auto number = [](const std::string& text, unsigned long max, unsigned long* out) {
        if (text.empty() || text.size() > 5) return false;
        unsigned long v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned long>(c - '0');
        }
        if (v > max) return false;
        *out = v;
        return true;
    };
    std::string host = address.substr(0, colon);
    unsigned long p = 0;
    if (!number(address.substr(colon + 1), 65535, &p) || p == 0) return false;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = i < 3 ? host.find('.', pos) : host.size();
        if (dot == std::string::npos) return false;
        unsigned long octet = 0;
        if (dot - pos > 3 || !number(host.substr(pos, dot - pos), 255, &octet)) return false;
        ip[i] = static_cast<uint8_t>(octet);
        pos = dot + 1;
    }
    *port = static_cast<uint16_t>(p);
    return true;
}

int millisecondsLeft(bool hasDeadline, std::chrono::steady_clock::time_point deadline) {
    if (!hasDeadline) return -1;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 24 * 3600 * 1000));
}

Error netError(const char* op, const std::string& address, const std::string& reason) {
    return Error::fail(format("%s tcp %s: %s", op, address.c_str(), reason.c_str()));
}

}  // namespace qav
