// Random and damaged frames through the address walk and the transform.
// Under AddressSanitizer this is the evidence that neither reads outside the
// frame; natively it checks that every result agrees with itself.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "station/digi/digipeat.h"
#include "station/modem/ax25.h"

namespace qav {
namespace {

constexpr Sha256Digest kNoDigest{};

void checkWalk(const Bytes& frame) {
    AddressWalk walk = ax25AddressPositions(frame);
    if (!walk.Ok) {
        EXPECT_TRUE(walk.Addresses.empty());
        return;
    }
    const size_t count = walk.Addresses.size();
    ASSERT_GE(count, 2u);
    ASSERT_LE(count, 10u);
    EXPECT_EQ(walk.ControlOffset, 7 * count);
    EXPECT_LE(walk.ControlOffset + 4, frame.size());
    for (size_t i = 0; i < count; ++i) {
        const ax25AddrPos& a = walk.Addresses[i];
        EXPECT_EQ(a.offset, 7 * i);
        EXPECT_FALSE(a.call.empty());
        EXPECT_LE(a.call.size(), 6u);
        EXPECT_EQ(a.ssid, (frame[a.offset + 6] >> 1) & 0x0F);
        EXPECT_EQ(a.last, i + 1 == count);
        EXPECT_EQ(a.repeated, i >= 2 && (frame[a.offset + 6] & 0x80) != 0);
    }
}

void checkTransform(const Bytes& frame, const Config& cfg, int& repeated) {
    DigipeatResult r = transformDigipeat(frame, cfg);
    if (!r.Ok) {
        EXPECT_TRUE(r.Frame.empty());
        EXPECT_TRUE(r.Text.empty());
        EXPECT_EQ(r.Fingerprint, kNoDigest);
        return;
    }
    ++repeated;
    ASSERT_TRUE(r.Frame.size() == frame.size() || r.Frame.size() == frame.size() + 7);
    std::optional<std::string> line = parseAX25(r.Frame);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, r.Text);
    // Control, PID and information travel unchanged behind the new path.
    AddressWalk before = ax25AddressPositions(frame);
    AddressWalk after = ax25AddressPositions(r.Frame);
    ASSERT_TRUE(before.Ok);
    ASSERT_TRUE(after.Ok);
    EXPECT_TRUE(std::equal(frame.begin() + static_cast<std::ptrdiff_t>(before.ControlOffset), frame.end() - 2,
                           r.Frame.begin() + static_cast<std::ptrdiff_t>(after.ControlOffset), r.Frame.end() - 2));
    Fingerprint received = digiFingerprint(frame);
    ASSERT_TRUE(received.Ok);
    EXPECT_EQ(r.Fingerprint, received.Digest);
    EXPECT_EQ(digiFingerprint(r.Frame).Digest, received.Digest);
}

class Generator {
public:
    explicit Generator(uint32_t seed) : gen_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen_); }

    Bytes randomBytes(size_t maxLength) {
        Bytes out(below(maxLength + 1));
        for (auto& b : out) b = static_cast<uint8_t>(below(256));
        return out;
    }

    // A valid UI frame whose path mixes aliases, the own call and others,
    // some marked as repeated.
    Bytes validFrame() {
        static const char* const kHops[] = {"WIDE1-1", "WIDE2-1", "WIDE2-2", "WIDE1-2", "WIDE3-3",
                                            "WIDE2",   "N0TST-1", "N0TST",   "N1XYZ-9", "RELAY"};
        size_t hops = below(10);
        std::string path;
        for (size_t i = 0; i < hops; ++i) path += std::string(i ? "," : "") + kHops[below(10)];
        std::string info;
        for (size_t i = below(40); i > 0; --i) info += static_cast<char>(below(256));
        Result<Bytes> built = makeAX25(below(2) ? "K1ABC-7" : "N0TST-1", "APRS", path, info);
        EXPECT_TRUE(built.ok());
        Bytes body(built.Value.begin(), built.Value.end() - 2);
        for (size_t i = 0; i < hops; ++i)
            if (below(3) == 0) body[14 + 7 * i + 6] |= 0x80;
        return withFCS(body);
    }

    // A valid frame with a few bits flipped and its FCS made good again, so
    // that the damage reaches the address walk instead of the CRC check.
    Bytes damagedFrame() {
        Bytes frame = validFrame();
        Bytes body(frame.begin(), frame.end() - 2);
        for (size_t flips = 1 + below(4); flips > 0; --flips) body[below(body.size())] ^= uint8_t(1u << below(8));
        if (below(4) == 0) body.resize(below(body.size() + 1));
        return withFCS(body);
    }

private:
    std::mt19937 gen_;
};

Config newNConfig() {
    Config cfg = defaultConfig();
    cfg.Keying = "VOX";
    cfg.DigiMode = "WIDE1/WIDE2 NEW-N";
    cfg.DigiCall = "N0TST-1";
    cfg.DigiMaxHops = 2;
    return cfg;
}

TEST(DigiRobustness, RandomBytesNeverPassAsFrames) {
    Generator g(20240307);
    const Config cfg = newNConfig();
    int repeated = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes frame = g.randomBytes(120);
        checkWalk(frame);
        checkTransform(frame, cfg, repeated);
        if (HasFatalFailure()) return;
    }
    // A random frame passes the FCS once in 65536 tries at best.
    EXPECT_EQ(repeated, 0);
}

TEST(DigiRobustness, ValidAndDamagedFramesGiveConsistentResults) {
    Generator g(1200);
    const Config configs[] = {newNConfig(), [] {
                                  Config c = newNConfig();
                                  c.DigiMode = "WIDE1-1 FILL-IN";
                                  return c;
                              }()};
    int repeatedValid = 0, repeatedDamaged = 0;
    for (int i = 0; i < 5000; ++i) {
        const Config& cfg = configs[i % 2];
        Bytes valid = g.validFrame();
        checkWalk(valid);
        checkTransform(valid, cfg, repeatedValid);
        Bytes damaged = g.damagedFrame();
        checkWalk(damaged);
        checkTransform(damaged, cfg, repeatedDamaged);
        if (HasFatalFailure()) return;
    }
    // Enough frames were repeated for the checks above to mean something.
    EXPECT_GT(repeatedValid, 1000);
    EXPECT_GT(repeatedDamaged, 100);
}

}  // namespace
}  // namespace qav
