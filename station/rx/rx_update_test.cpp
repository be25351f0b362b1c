#include "station/rx/rx_update.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "station/ui/monitor_text.h"

namespace qav {
namespace {

RXUpdate chatter(const std::string& text) { return RXUpdate{false, "", {}, {text}, ""}; }
RXUpdate received(const std::string& line) { return RXUpdate{true, "OK", {line}, {}, "RX RUNNING"}; }
RXUpdate block(bool carrier) { return RXUpdate{carrier, "", {}, {}, "RX RUNNING"}; }

std::vector<std::string> allTexts(const std::vector<RXUpdate>& updates) {
    std::vector<std::string> out;
    for (const RXUpdate& u : updates) {
        out.insert(out.end(), u.Lines.begin(), u.Lines.end());
        out.insert(out.end(), u.Monitor.begin(), u.Monitor.end());
        out.insert(out.end(), u.Texts.begin(), u.Texts.end());
    }
    return out;
}

// The labels as the window leaves them after showing updates in order.
struct Labels {
    std::optional<std::string> RX, Carrier, CRC;
    bool operator==(const Labels& o) const { return RX == o.RX && Carrier == o.Carrier && CRC == o.CRC; }
};

std::ostream& operator<<(std::ostream& os, const Labels& l) {
    return os << l.RX.value_or("(RX unset)") << " | " << l.Carrier.value_or("(Carrier unset)") << " | "
              << l.CRC.value_or("(CRC unset)");
}

Labels labelsAfter(const std::vector<RXUpdate>& updates) {
    RXBatchView v = rxBatchView(RXBatch{updates, 0});
    return Labels{v.RXLabel, v.CarrierLabel, v.CRCLabel};
}

TEST(RXUpdateQueue, AFloodBeyondTheBoundKeepsItAndSaysTheDropsOnce) {
    RXUpdateQueue q;
    std::vector<RXUpdate> posted;
    auto post = [&](RXUpdate u) {
        posted.push_back(u);
        return q.post(std::move(u));
    };
    EXPECT_TRUE(post(RXUpdate{false, "--", {}, {}, "RX RUNNING"}));  // the one that wakes the window
    EXPECT_FALSE(post(received("N0CALL>APRS: early")));
    EXPECT_FALSE(post(RXUpdate{false, "", {}, {}, "", {"TX: AX.25 UI frame sent: hello\r\n"}}));
    constexpr int kFlood = 10000;
    for (int i = 0; i < kFlood; ++i) {
        EXPECT_FALSE(post(chatter("KISS client connected " + std::to_string(i))));
        if (i % 100 == 0) post(block(i % 200 == 0));
        if (i == 5000) post(RXUpdate{true, "FAIL", {}, {}, "RX RUNNING"});
    }
    post(RXUpdate{false, "--", {}, {}, "RX PAUSED FOR TX"});

    RXBatch batch = q.take();
    const std::vector<std::string> kept = allTexts(batch.Updates);
    EXPECT_EQ(kept.size(), kRXWaitingTexts);
    EXPECT_EQ(batch.Dropped, kFlood + 2 - kRXWaitingTexts);
    // Neither the decoded packet nor the transmission's text gave way to
    // the chatter, which keeps its newest lines, in order.
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept[0], "N0CALL>APRS: early");
    EXPECT_EQ(kept[1], "TX: AX.25 UI frame sent: hello\r\n");
    for (size_t i = 2; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], "KISS client connected " + std::to_string(kFlood - kRXWaitingTexts + i));
    // The labels show what every update shown in order would: RX RUNNING
    // (the pause names no label), no carrier, the pause's CRC.
    EXPECT_EQ(labelsAfter(batch.Updates), labelsAfter(posted));
    EXPECT_EQ(labelsAfter(batch.Updates), (Labels{"RX: RUNNING", "Carrier: --", "CRC: --"}));
    EXPECT_LE(batch.Updates.size(), kRXWaitingTexts + 2);

    // Said once: the next take has nothing more to say, and the next post
    // wakes the window again.
    RXBatch again = q.take();
    EXPECT_TRUE(again.Updates.empty());
    EXPECT_EQ(again.Dropped, 0u);
    EXPECT_TRUE(q.post(chatter("after")));
}

TEST(RXUpdateQueue, ReceivedLinesGiveWayOnlyToOneAnother) {
    RXUpdateQueue q;
    for (size_t i = 0; i < kRXWaitingTexts; ++i) q.post(received("K1ABC>APRS: " + std::to_string(i)));
    q.post(chatter("DIGI RX: no room"));  // nothing of its kind waits: it goes itself
    q.post(received("K1ABC>APRS: newest"));
    RXBatch batch = q.take();
    const std::vector<std::string> kept = allTexts(batch.Updates);
    ASSERT_EQ(kept.size(), kRXWaitingTexts);
    EXPECT_EQ(batch.Dropped, 2u);
    EXPECT_EQ(kept.front(), "K1ABC>APRS: 1");
    EXPECT_EQ(kept.back(), "K1ABC>APRS: newest");
}

// Posts of every kind, in random order with takes between them: whatever
// is taken shows the labels that every update posted would, keeps the
// texts in posting order within the bound, counts each text either shown
// or dropped, and drops no received line while other chatter waits.
TEST(RXUpdateQueue, AnyMixOfPostsAndTakesKeepsLabelsOrderAndCounts) {
    std::mt19937 random(25);
    const char* statuses[] = {"", "RX RUNNING", "RX STOPPED", "RX PAUSED FOR TX", "RX ERROR"};
    const char* crcs[] = {"", "OK", "FAIL", "--"};
    RXUpdateQueue q;
    size_t next = 0, shown = 0, dropped = 0;
    std::vector<RXUpdate> since;
    bool waiting = false;
    for (int round = 0; round < 40; ++round) {
        const int posts = std::uniform_int_distribution<int>(0, 6000)(random);
        for (int i = 0; i < posts; ++i) {
            RXUpdate u;
            u.Carrier = random() % 2 == 0;
            u.Status = statuses[random() % 5];
            u.CRC = crcs[random() % 4];
            switch (random() % 8) {
                case 0: u.Lines.push_back(std::to_string(next++)); break;
                case 1: u.Texts.push_back(std::to_string(next++)); break;
                case 2: break;  // labels only
                default: u.Monitor.push_back(std::to_string(next++)); break;
            }
            since.push_back(u);
            EXPECT_EQ(q.post(std::move(u)), !waiting);
            waiting = true;
        }
        RXBatch batch = q.take();
        waiting = false;
        ASSERT_EQ(batch.Updates.empty(), since.empty());
        EXPECT_EQ(labelsAfter(batch.Updates), labelsAfter(since)) << round;
        const std::vector<std::string> kept = allTexts(batch.Updates);
        EXPECT_LE(kept.size(), kRXWaitingTexts);
        std::vector<std::string> sent = allTexts(since);
        EXPECT_EQ(kept.size() + batch.Dropped, sent.size());
        // In order: kept is a subsequence of what was sent.
        size_t at = 0;
        for (const std::string& t : kept) {
            while (at < sent.size() && sent[at] != t) ++at;
            ASSERT_LT(at, sent.size()) << t;
        }
        // The received lines all survive unless received lines and the
        // station's texts alone fill the queue.
        size_t precious = 0, keptPrecious = 0;
        for (const RXUpdate& u : since) precious += u.Lines.size() + u.Texts.size();
        for (const RXUpdate& u : batch.Updates) keptPrecious += u.Lines.size() + u.Texts.size();
        EXPECT_EQ(keptPrecious, std::min(precious, kRXWaitingTexts));
        shown += kept.size();
        dropped += batch.Dropped;
        since.clear();
    }
    EXPECT_EQ(shown + dropped, next);
    EXPECT_GT(dropped, 0u);
}

}  // namespace
}  // namespace qav
