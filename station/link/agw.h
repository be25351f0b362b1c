#pragma once
// The packet-engine TCP interface's framing: every message is a 36-byte
// header and DataLen bytes of data. Header layout, all integers little-endian:
//   0  port (1 byte), 3 reserved
//   4  DataKind (1 ASCII letter), 1 reserved
//   6  PID (1 byte), 1 reserved
//   8  CallFrom, 10 bytes of ASCII, NUL-padded
//  18  CallTo, 10 bytes
//  28  DataLen (uint32)
//  32  User (uint32, reserved)
// Also the monitor message of a frame, as monitoring clients are sent it.
// Pure code, no sockets.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace qav {

constexpr size_t kAgwHeaderBytes = 36;
constexpr size_t kAgwCallBytes = 10;

// The most data a client's message may carry. The largest a served kind
// needs is 337 bytes: an unproto send with eight digipeaters (1 + 8 x 10
// bytes) and 256 information bytes; a raw frame with its port byte is 329.
// There is no way to find the next header in a stream whose length field
// cannot be trusted, so a larger DataLen ends the client's connection.
constexpr uint32_t kAgwMaxDataLen = 512;

struct AgwHeader {
    uint8_t Port = 0;
    char DataKind = 0;
    uint8_t PID = 0;
    std::string CallFrom;  // at most 10 characters are sent
    std::string CallTo;
    uint32_t User = 0;
};

struct AgwMessage {
    AgwHeader Header;
    Bytes Data;
};

// A call field's text: up to its first NUL or its 10 bytes, trimmed of
// spaces. field holds at least kAgwCallBytes bytes.
std::string agwCallText(const uint8_t* field);

// The header with DataLen set to data's size, then data.
Bytes encodeAgw(const AgwHeader& header, ByteView data);

// Splits a client's byte stream into messages, whatever the chunks it
// arrives in. A call field without a NUL gives its 10 characters; calls are
// trimmed of spaces. Keeps at most one header and kAgwMaxDataLen bytes.
class AgwDecoder {
public:
    // Appends every message completed by chunk to out. Fails when a header
    // announces more than kAgwMaxDataLen data bytes: the stream cannot be
    // resynchronised, the client is to be dropped, and every later call
    // fails the same way.
    Error feed(ByteView chunk, std::vector<AgwMessage>& out);

private:
    Bytes header_;
    Bytes data_;
    uint32_t dataLen_ = 0;
    bool inData_ = false;
    std::string fatal_;
};

// What a monitoring client is shown of frame (AX.25 without FCS) on port:
// 'U' for a UI frame, 'I' for an I frame, 'S' for a supervisory or other
// unnumbered frame, or 'T' when the station sent it, with the monitor text
//   " 1:Fm SRC To DST Via DIGI1,DIGI2* <UI pid=F0 Len=5 >[13:04:05]\r" + info + "\r"
// at the local time at. Nothing when frame is not AX.25.
std::optional<AgwMessage> agwMonitorMessage(ByteView frame, bool sent, uint8_t port, const std::tm& at);

}  // namespace qav
