/*
 * Runs the GPS reader against a fake serial port at two levels. The first fixture calls the loop
 * directly on the test's thread with a fake clock, so port calls, waits and status notices can be
 * compared exactly; the run ends when the scripted bytes are used up and the stop signal is given.
 * The second starts real reader threads through their owner, waits for a notice that the port is
 * ready, and checks starting, restarting and stopping by the order of the port calls. Data shared
 * with those threads is read under a lock.
 */
#include "station/gps/gps_reader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_clock.h"
#include "station/fake_events.h"
#include "station/serial/fake_serial.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// Both sentences give the same position, 4807.038 N, but only this one carries speed and course.
// That lets a test see whether a later GGA sentence leaves the motion alone.
const char* kRMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const char* kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

Config gpsConfig(const std::string& port, int64_t baud = 4800) {
    Config c = defaultConfig();
    c.PositionSource = "GPS";
    c.GPSCOM = port;
    c.GPSBaud = baud;
    return c;
}

// The position differs from the zeros of an empty fix, so a test can tell kept from cleared. Seen
// must be close to the clock's time, as a fix more than 10 s old reads as invalid.
GPSFix validFix(SteadyTime seen) {
    GPSFix f;
    f.Valid = true;
    f.Seen = seen;
    f.Lat = 1;
    f.Lon = 2;
    return f;
}

// One reader run on the calling thread, over the fake port and clock; what
// the window was told is kept as the status text at each notice.
class GPSLoop : public ::testing::Test {
protected:
    GPSReaderParts parts() {
        return GPSReaderParts{&FakeSerial::ops(), &state, &clock, &told};
    }
    void run(const Config& cfg) {
        // The scripted bytes are all there is: the run ends once they are read.
        serial.whenDrained = [this] { stop.give(); };
        // The loop looks at the signal before each read, so the bytes of the last chunk are still
        // handled before it returns.
        gpsLoop(parts(), cfg, stop);
    }

    FakeSerial serial;
    FakeClock clock;
    GPSState state;
    StopSignal stop;
    std::vector<std::string> notices;
    // Reads the status when the notice arrives, so the list also proves that the state was changed
    // before the window was told. An accepted sentence shows up as an empty string.
    FakeEvents told{[this](const std::string&) { notices.push_back(state.status()); }};
};

TEST_F(GPSLoop, ConfiguresThePortAndKeepsTheFix) {
    // The RMC sentence is cut in the middle of its fields, so it is accepted only if the assembler
    // carries the partial line over to the next read.
    serial.chunks = {"$GPGSV,3,1,11*7A\r\n$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394",
                     ",003.1,W*6A\r\n", std::string(kGGA) + "\r\n"};
    run(gpsConfig(" 4 ", 9600));
    const std::vector<std::string> calls = serial.calls;
    // Four set-up calls, at least one read for each of the three chunks, and the close. It is an
    // ASSERT because the next check takes an iterator five places in.
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"open \\\\.\\COM4 #1", "configure #1 baud=9600 parity=N data=8 stop=1",
                                        "timeouts #1 50 0 100 0 100", "purge #1 RXCLEAR", "read #1 256"}));
    EXPECT_EQ(calls.back(), "close #1");
    // "GPS: NO FIX" once the port is ready, then one notice per accepted
    // sentence (the GSV sentence is not one).
    EXPECT_EQ(notices, (std::vector<std::string>{"GPS: NO FIX", "", ""}));
    GPSFix f = state.current(clock.now());
    EXPECT_TRUE(f.Valid);
    // 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
    EXPECT_NEAR(f.Lat, 48.1173, 1e-6);
    EXPECT_DOUBLE_EQ(f.SpeedKnots, 22.4);  // kept through the GGA sentence
    // Equality works because the fake clock does not move during the run.
    EXPECT_EQ(f.Seen, clock.now());
    EXPECT_EQ(f.At, clock.wallNow());
}

TEST_F(GPSLoop, APortThatDoesNotOpenEndsTheReaderAndForgetsTheFix) {
    // An open can fail in two ways in the fake, and both must end the reader alike.
    for (bool null : {false, true}) {
        state.accept(validFix(clock.now()), false);
        notices.clear();
        serial.calls.clear();
        serial.failing = {"open"};
        serial.openReturnsNull = null;
        run(gpsConfig("com7"));
        EXPECT_EQ(serial.calls, std::vector<std::string>{"open \\\\.\\COM7 failed"});
        EXPECT_EQ(notices, std::vector<std::string>{"GPS: PORT ERR"});
        EXPECT_FALSE(state.current(clock.now()).Valid);
        // Zero shows that the fix was replaced by an empty one. Ageing would clear Valid as well
        // but leave the latitude at 1.
        EXPECT_EQ(state.current(clock.now()).Lat, 0);
    }
}

// Without its read time-outs a read may wait for data for ever and the
// reader would never see its stop signal; refused time-outs end the reader
// as refused settings do, before anything is read.
TEST_F(GPSLoop, SettingsOrTimeOutsThePortRefusesEndTheReaderAndKeepTheFix) {
    struct Case {
        const char* failing;
        std::vector<std::string> calls;
    };
    // The second case expects handle #2 because the fake port lives through both rounds and goes
    // on numbering its opens.
    const std::vector<Case> cases = {
        {"configure", {"open \\\\.\\COM3 #1", "configure #1 baud=115 parity=N data=8 stop=1", "close #1"}},
        {"timeouts",
         {"open \\\\.\\COM3 #2", "configure #2 baud=115 parity=N data=8 stop=1", "timeouts #2 50 0 100 0 100",
          "close #2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        state.accept(validFix(clock.now()), false);
        notices.clear();
        serial.calls.clear();
        serial.failing = {c.failing};
        // A good sentence lies ready, so a reader that went on after the refusal would be noticed
        // by its read call, an extra notice and a changed latitude.
        serial.chunks = {std::string(kRMC) + "\n"};
        run(gpsConfig("COM3", 115));
        EXPECT_EQ(serial.calls, c.calls);
        EXPECT_TRUE(serial.openHandles.empty());
        EXPECT_EQ(notices, std::vector<std::string>{"GPS: CONFIG ERR"});
        GPSFix kept = state.current(clock.now());
        // A configuration error sets only the status text, unlike a failed open, so the earlier
        // fix stays until it ages.
        EXPECT_TRUE(kept.Valid);
        EXPECT_EQ(kept.Lat, 1);
    }
}

TEST_F(GPSLoop, APurgeThePortRefusesStillReads) {
    serial.failing = {"purge"};
    serial.chunks = {std::string(kRMC) + "\n"};
    run(gpsConfig("COM3"));
    EXPECT_EQ(notices, (std::vector<std::string>{"GPS: NO FIX", ""}));
    EXPECT_TRUE(state.current(clock.now()).Valid);
    EXPECT_EQ(serial.calls.back(), "close #1");
}

TEST_F(GPSLoop, ReadErrorsAreRetriedEveryTenthOfASecondUntilStopped) {
    serial.failing = {"read"};
    // Failing reads never drain the script, so the stop has to come from the clock: it is given
    // during the third wait, and the loop ends before a fourth read.
    clock.OnSleep = [this](std::chrono::nanoseconds) {
        if (clock.sleeps().size() == 3) stop.give();
    };
    gpsLoop(parts(), gpsConfig("COM3"), stop);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{100ms, 100ms, 100ms}));
    EXPECT_EQ(serial.calls.size(), 4u + 3u + 1u);  // open, configure, timeouts, purge; reads; close
    EXPECT_EQ(serial.calls.back(), "close #1");
    // Read errors change neither the status nor the fix, so there is nothing to tell the window.
    EXPECT_EQ(notices, std::vector<std::string>{"GPS: NO FIX"});
}

// A receiver at the wrong speed sends bytes of every value; the reader
// drops them and reads the first real sentence after them.
TEST_F(GPSLoop, NoiseOnThePortIsDropped) {
    // The fixed seed gives the same noise on each run, so a failing round can be repeated.
    std::mt19937 random(7341);
    for (int round = 0; round < 50; ++round) {
        // A new state for each round keeps the previous round's fix from passing for this one's.
        GPSState fresh;
        GPSReaderParts p{&FakeSerial::ops(), &fresh, &clock, nullptr};
        serial.chunks.clear();
        const int chunks = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < chunks; ++i) {
            // Lengths run from 0 to 699 bytes, so both empty chunks and chunks larger than one 256
            // byte read occur.
            std::string chunk(random() % 700, '\0');
            for (char& c : chunk) c = static_cast<char>(random() % 256);
            serial.chunks.push_back(chunk);
        }
        // The leading line feed ends whatever line the noise left open, even one being skipped for
        // its length, so the sentence starts on a clean line.
        serial.chunks.push_back(std::string("\n") + kRMC + "\r\n");
        // The signal from the round before has already been given and would end this loop before
        // its first read.
        StopSignal roundStop;
        serial.whenDrained = [&] { roundStop.give(); };
        gpsLoop(p, gpsConfig("COM3"), roundStop);
        GPSFix f = fresh.current(clock.now());
        EXPECT_TRUE(f.Valid) << "round " << round;
        EXPECT_NEAR(f.Lat, 48.1173, 1e-6) << "round " << round;
        EXPECT_EQ(fresh.status(), "") << "round " << round;
    }
}

// ---- the owner ---------------------------------------------------------

class GPSReceiverTest : public ::testing::Test {
protected:
    GPSReceiverTest() {
        // An idle port answers after a short wait, as its read time-out does.
        serial.whenDrained = [] { std::this_thread::sleep_for(1ms); };
    }
    GPSReaderParts parts() {
        return GPSReaderParts{&FakeSerial::ops(), &state, &realTime, &told};
    }
    // Until n readers have their port ready.
    bool readersReading(int n) {
        // The condition is checked under the lock before waiting, so a notice that came earlier is
        // not missed. The ten seconds only bound a failing test.
        std::unique_lock<std::mutex> lock(noticeMu);
        return noticed.wait_for(lock, 10s, [&] { return readers >= n; });
    }
    int notices() {
        std::lock_guard<std::mutex> lock(noticeMu);
        return noticeCount;
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(serial.mutex);
        return serial.calls;
    }
    // How often an idle reader reads depends on timing, so only the other calls can be compared
    // exactly.
    std::vector<std::string> callsWithoutReads() {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.rfind("read ", 0) != 0) out.push_back(c);
        return out;
    }

    FakeSerial serial;
    GPSState state;
    SystemClock realTime;
    std::mutex noticeMu;  // guards the two counts
    std::condition_variable noticed;
    int noticeCount = 0;
    int readers = 0;
    FakeEvents told{[this](const std::string&) {
        std::lock_guard<std::mutex> lock(noticeMu);
        ++noticeCount;
        // Each reader announces this status once, when its port is ready. The count equals the
        // number of ready readers because these tests script no sentences and so cause no further
        // notices.
        if (state.status() == "GPS: NO FIX") ++readers;
        noticed.notify_all();
    }};
};

TEST_F(GPSReceiverTest, NoReaderForAManualPositionOrWithoutAPort) {
    GPSReceiver receiver(parts());
    Config manual = gpsConfig("COM4");
    manual.PositionSource = "MANUAL / FIXED";
    receiver.start(manual);
    EXPECT_FALSE(receiver.running());
    // A manual source still produces a notice, though no status is set. The two blank ports below
    // add one each, which makes three.
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(state.status(), "");

    for (const char* port : {"", "   "}) {
        receiver.start(gpsConfig(port));
        EXPECT_FALSE(receiver.running());
        EXPECT_EQ(state.status(), "GPS: NO PORT");
    }
    EXPECT_EQ(notices(), 3);
    EXPECT_TRUE(calls().empty());
}

TEST_F(GPSReceiverTest, EverySourceButManualStartsAReader) {
    int started = 0;
    for (const char* source : {"GPS", "GPS + MANUAL BACKUP", "something else"}) {
        GPSReceiver receiver(parts());
        Config cfg = gpsConfig("5");
        cfg.PositionSource = source;
        receiver.start(cfg);
        // The count covers all readers of the fixture and is never reset, so the third source
        // waits for three.
        ASSERT_TRUE(readersReading(++started)) << source;
        EXPECT_TRUE(receiver.stop()) << source;
        EXPECT_FALSE(receiver.running());
    }
}

TEST_F(GPSReceiverTest, ARestartStopsTheOldReaderFirstAndStopClosesThePort) {
    GPSReceiver receiver(parts());
    receiver.start(gpsConfig("5"));
    ASSERT_TRUE(readersReading(1));
    // No wait is needed before the stop below: the loop first checks its signal when it starts
    // reading, so even a reader stopped at once opens, configures, purges and closes its port. The
    // list of calls is therefore the same for any timing.
    receiver.start(gpsConfig("6", 38400));
    EXPECT_TRUE(receiver.running());
    ASSERT_TRUE(receiver.stop());
    EXPECT_FALSE(receiver.running());
    EXPECT_EQ(callsWithoutReads(),
              (std::vector<std::string>{"open \\\\.\\COM5 #1", "configure #1 baud=4800 parity=N data=8 stop=1",
                                        "timeouts #1 50 0 100 0 100", "purge #1 RXCLEAR", "close #1",
                                        "open \\\\.\\COM6 #2", "configure #2 baud=38400 parity=N data=8 stop=1",
                                        "timeouts #2 50 0 100 0 100", "purge #2 RXCLEAR", "close #2"}));
    EXPECT_TRUE(serial.openHandles.empty());
}

TEST_F(GPSReceiverTest, GoingAwayStopsTheReader) {
    {
        GPSReceiver receiver(parts());
        receiver.start(gpsConfig("COM8"));
        ASSERT_TRUE(readersReading(1));
    }
    // The destructor has waited for the reader by now, so the close is certain to be recorded.
    EXPECT_EQ(callsWithoutReads().back(), "close #1");
    EXPECT_TRUE(serial.openHandles.empty());
}

}  // namespace
}  // namespace qav
