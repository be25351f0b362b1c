/*
 * Runs Keyer and Keying on a fake platform that records each command as a string and returns the
 * errors it is given. Comparing whole lists checks the order and number of commands as well as the
 * results. An Error tests true when it holds a failure, so ASSERT_FALSE on key() means that it
 * succeeded. The last test keys on a second thread, which it holds inside a chosen command while
 * the forced release runs.
 */
#include "station/tx/keyer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"

#include "station/tx/fake_keyer.h"

namespace qav {
namespace {

using Events = std::vector<std::string>;

struct KeyerTest : ::testing::Test {
    Events events;
    FakeKeyerPlatform radio;
    // Declared after the event list and the fake radio because its initialiser calls platform(),
    // which uses the radio and stores a function that writes to the list.
    Keyer keyer{platform()};

    // Tests that need a keyer of their own call this again; those commands land in the same event
    // list.
    KeyerPlatform platform() {
        radio.Add = [this](std::string e) { events.push_back(std::move(e)); };
        return radio.platform();
    }

    static Config withKeying(const std::string& keying, int64_t model = 3073) {
        Config cfg = defaultConfig();
        cfg.Keying = keying;
        cfg.ExtCOM = "COM5";
        cfg.ExtLine = "DTR";
        cfg.RigModel = model;
        cfg.RigCOM = "COM7";
        return cfg;
    }
};

TEST_F(KeyerTest, AKeyingLeftKeyedIsReleasedAndItsRigEndedOnTheWayOut) {
    struct Case {
        const char* keying;
        Events expected;
    };
    const std::vector<Case> cases = {
        {"EXTERNAL INTERFACE", {"ext COM5 DTR on", "ext COM5 DTR off"}},
        // The clean-up release waits 2 s even for the X6100.
        {"HAMLIB PTT", {"hamlib start 3087 COM7", "rig on 2s", "rig off 2s", "rig close"}},
    };
    for (const Case& c : cases) {
        events.clear();
        {
            // Nothing releases explicitly: the end of this scope destroys the Keying, whose
            // destructor sends the release and then ends the rig.
            std::unique_ptr<Keying> k = keyer.begin(withKeying(c.keying, 3087));
            ASSERT_FALSE(k->startRig());
            ASSERT_FALSE(k->key());
            EXPECT_TRUE(k->keyed());
            EXPECT_TRUE(keyer.atRisk());
        }
        EXPECT_EQ(events, c.expected) << c.keying;
        EXPECT_FALSE(keyer.atRisk());
    }
}

TEST_F(KeyerTest, TheNormalReleaseUsesTheRadiosDeadlineAndClearsTheMarkEvenWhenItFails) {
    radio.RigReleaseError = Error::fail("read tcp 127.0.0.1:4541: i/o timeout");
    std::unique_ptr<Keying> k = keyer.begin(withKeying("HAMLIB PTT", 3087));
    ASSERT_FALSE(k->startRig());
    ASSERT_FALSE(k->key());
    EXPECT_EQ(k->release().message(), "read tcp 127.0.0.1:4541: i/o timeout");
    EXPECT_FALSE(k->keyed());
    // Not confirmed released: still at risk until the rig is ended.
    EXPECT_TRUE(keyer.atRisk());
    // Sends nothing, since release() has already cleared the mark; the list below therefore has a
    // single "rig off", with the 800 ms of the normal release and not the 2 s of the clean-up.
    k->releaseIfKeyed();
    EXPECT_TRUE(k->closeRig());
    EXPECT_FALSE(keyer.atRisk());
    EXPECT_EQ(events, (Events{"hamlib start 3087 COM7", "rig on 2s", "rig off 800ms", "rig close"}));
    // The rig is already gone, so there is nothing to end a second time.
    EXPECT_FALSE(k->closeRig());
}

TEST_F(KeyerTest, AFailedKeyIsNotReleased) {
    radio.KeyError = Error::fail("could not open COM5: Access is denied.");
    radio.RigKeyError = Error::fail("Hamlib returned RPRT -9");
    for (const char* keying : {"EXTERNAL INTERFACE", "HAMLIB PTT"}) {
        events.clear();
        {
            std::unique_ptr<Keying> k = keyer.begin(withKeying(keying));
            ASSERT_FALSE(k->startRig());
            // True here means that key() returned the error set above. The keying is then not
            // marked keyed, so no "off" follows, though a started rig is still closed.
            EXPECT_TRUE(k->key());
            EXPECT_FALSE(k->keyed());
        }
        const Events expected = std::string(keying) == "HAMLIB PTT"
                                    ? Events{"hamlib start 3073 COM7", "rig on 2s", "rig close"}
                                    : Events{"ext COM5 DTR on"};
        EXPECT_EQ(events, expected) << keying;
        EXPECT_FALSE(keyer.atRisk());
    }
}

TEST_F(KeyerTest, VOXAndOtherKeyingsKeyNothing) {
    for (const char* keying : {"VOX", "SOMETHING ELSE"}) {
        std::unique_ptr<Keying> k = keyer.begin(withKeying(keying));
        EXPECT_FALSE(k->startRig());
        EXPECT_FALSE(k->key());
        EXPECT_FALSE(k->keyed());
        EXPECT_FALSE(keyer.atRisk());
        // Releasing something that was not keyed counts as success.
        EXPECT_FALSE(k->release());
        EXPECT_FALSE(k->closeRig());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(KeyerTest, ForcedReleaseGoesAroundTheKeyingThatHoldsTheTransmitter) {
    // This call also closes the fixture's keyer for good, so the parts below build their own.
    EXPECT_TRUE(keyer.forceRelease().empty());

    Keyer serialKeyer{platform()};
    std::unique_ptr<Keying> serial = serialKeyer.begin(withKeying("EXTERNAL INTERFACE"));
    ASSERT_FALSE(serial->key());
    // Drops the key command, so the next comparison sees the forced release alone.
    events.clear();
    EXPECT_EQ(serialKeyer.forceRelease(), Events{"PTT forced release through DTR on COM5"});
    EXPECT_EQ(events, Events{"ext COM5 DTR off"});
    // The forced release left this keying's own mark untouched, so release() still sends its
    // "off".
    EXPECT_FALSE(serial->release());  // the forced release already put the line back

    // A key command that timed out may have keyed the rig.
    radio.RigKeyError = Error::fail("read tcp 127.0.0.1:4541: i/o timeout");
    radio.AsideError = Error::fail("dial tcp 127.0.0.1:4541: connection refused");
    Keyer rigKeyer{platform()};
    std::unique_ptr<Keying> rig = rigKeyer.begin(withKeying("HAMLIB PTT"));
    ASSERT_FALSE(rig->startRig());
    // A failed rig key stays at risk, unlike a failed serial one, which is why the forced release
    // below has something to send.
    EXPECT_TRUE(rig->key());
    events.clear();
    EXPECT_EQ(rigKeyer.forceRelease(),
              Events{"PTT forced release through rigctld failed: dial tcp 127.0.0.1:4541: connection refused"});
    EXPECT_EQ(events, Events{"rig aside off 2s"});
    // forceRelease leaves its entries in place; ending the rig is what removes this one.
    rig.reset();
    EXPECT_FALSE(rigKeyer.atRisk());
}

TEST_F(KeyerTest, NothingKeysOnceTheForcedReleaseHasRun) {
    EXPECT_TRUE(keyer.forceRelease().empty());
    for (const char* keying : {"EXTERNAL INTERFACE", "HAMLIB PTT", "VOX"}) {
        std::unique_ptr<Keying> k = keyer.begin(withKeying(keying));
        Error err = k->startRig();
        // "HAMLIB PTT" is refused by startRig(). For the other two startRig() does nothing and
        // succeeds, so their refusal comes from key().
        if (!err) err = k->key();
        EXPECT_EQ(err.message(), "the station is closing") << keying;
        EXPECT_FALSE(k->keyed()) << keying;
        EXPECT_FALSE(keyer.atRisk()) << keying;
    }
    EXPECT_TRUE(events.empty());
}

// The program ends while a transmission's thread is stuck in starting the
// rig or in its key command. Whichever way the race goes, the last word to
// the radio is a release, and the keying is not left marked keyed.
TEST_F(KeyerTest, AKeyingStuckAcrossTheForcedReleaseNeverLeavesTheTransmitterKeyed) {
    struct Case {
        const char* keying;
        const char* stuckIn;       // the command that blocks until the forced release has run
        Events forced;             // forceRelease's log lines
        Events expected;           // everything sent, once key() has returned
    };
    // Stuck in the start, the keying is not yet listed: the forced release sends nothing and key()
    // is refused afterwards. Stuck in the key command, it is already listed: the forced release
    // goes out first, then key() returns, finds the keyer closed and sends its own release. That
    // gives "rig on", "rig aside off", "rig off".
    const std::vector<Case> cases = {
        {"HAMLIB PTT", "hamlib start 3073 COM7", {}, {"hamlib start 3073 COM7"}},
        {"HAMLIB PTT", "rig on 2s", {"PTT forced release through rigctld"},
         {"hamlib start 3073 COM7", "rig on 2s", "rig aside off 2s", "rig off 2s"}},
        {"EXTERNAL INTERFACE", "ext COM5 DTR on", {"PTT forced release through DTR on COM5"},
         {"ext COM5 DTR on", "ext COM5 DTR off", "ext COM5 DTR off"}},
    };
    for (const Case& c : cases) {
        std::mutex mu;  // guards sent
        Events sent;
        StopSignal reached, forcedOut;
        FakeKeyerPlatform stuck;
        stuck.Add = [&](std::string e) {
            {
                std::lock_guard<std::mutex> lock(mu);
                sent.push_back(e);
            }
            // The lock is already released here; held through the wait below, it would block the
            // forced release when that records its own command. Commands other than the chosen one
            // pass straight through.
            if (e != c.stuckIn) return;
            reached.give();
            // Limited to a minute, so the held command cannot wait forever.
            forcedOut.waitFor(std::chrono::minutes(1));
        };
        Keyer closing{stuck.platform()};
        std::unique_ptr<Keying> k = closing.begin(withKeying(c.keying));
        Error keyed;
        std::thread transmission([&] {
            if (Error err = k->startRig()) keyed = err;
            else keyed = k->key();
        });
        // The forced release must not start before the thread is inside the chosen command, or the
        // case would test a different order.
        ASSERT_TRUE(reached.waitFor(std::chrono::minutes(1))) << c.stuckIn;
        EXPECT_EQ(closing.forceRelease(), c.forced) << c.stuckIn;
        forcedOut.give();
        // The thread writes its result without a lock, so it is read only after the join.
        transmission.join();

        // Even a key command that succeeded reports this, because the transmitter was released
        // again before key() returned.
        EXPECT_EQ(keyed.message(), "the station is closing") << c.stuckIn;
        EXPECT_FALSE(k->keyed()) << c.stuckIn;
        {
            std::lock_guard<std::mutex> lock(mu);
            // Compared while the Keying still exists, so "rig close" is not in the expected lists.
            EXPECT_EQ(sent, c.expected) << c.stuckIn;
        }
        k.reset();
        EXPECT_FALSE(closing.atRisk()) << c.stuckIn;
    }
}

}  // namespace
}  // namespace qav
