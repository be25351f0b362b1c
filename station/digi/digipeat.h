#pragma once
// Whether a received frame is repeated and how its path is rewritten, the
// path-independent duplicate fingerprint, and the start-up self-test.

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/sha256.h"
#include "station/config/config.h"

namespace qav {

struct ax25AddrPos {
    size_t offset = 0;
    std::string call;
    int ssid = 0;
    bool last = false;
    bool repeated = false;  // H bit; only for the third and later fields
};

struct AddressWalk {
    std::vector<ax25AddrPos> Addresses;
    size_t ControlOffset = 0;
    bool Ok = false;
};

AddressWalk ax25AddressPositions(ByteView frame);

// n of a WIDEn alias (1-7), or nothing.
std::optional<int> parseWideAlias(std::string_view call);

struct Fingerprint {
    bool Ok = false;
    Sha256Digest Digest{};  // all zeros when !Ok
};

Fingerprint digiFingerprint(ByteView frame);

struct DigipeatResult {
    Bytes Frame;             // the frame to send
    std::string Text;        // its monitor line
    Sha256Digest Fingerprint{};  // of the frame as received
    bool Ok = false;
};

DigipeatResult transformDigipeat(ByteView frame, const Config& cfg);

Error validateDigipeaterCore();

}  // namespace qav
