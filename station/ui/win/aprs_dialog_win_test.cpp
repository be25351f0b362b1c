// APRS / GPS Setup, the GPS reader on a real serial port, the position
// labels and a refused beacon.

#include "station/ui/win/station_ui_test_win.h"

#include <cstdlib>

#include "common/win_handle.h"
#include "station/ui/win/aprs_dialog_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// ---- GPS, position and APRS / GPS Setup -----------------------------------------

class AprsSetup : public StationUI {
protected:
    void TearDown() override {
        station->stopGPS();
        StationUI::TearDown();
    }
    void openDialog(int id = kIdAprsGpsSetup) {
        if (main == nullptr) open();
        command(main, id);
        dialog = aprsDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // Past the delayed start, which starts the reader itself.
    void openStarted() {
        open();
        ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "RX idle"); }, 4000ms));
    }
    HWND c(int id) { return aprsControl(id); }
    void saveClose() { command(dialog, kIdAprsSave, BN_CLICKED, c(kIdAprsSave)); }
    // Source, port and coordinates through the dialog, SAVE / CLOSE.
    void saveWith(const char* source, const char* port, const char* lat = "", const char* lon = "") {
        openDialog();
        comboSelectText(c(kIdPositionSource), source);
        setText(c(kIdGPSCOM), port);
        setText(c(kIdManualLat), lat);
        setText(c(kIdManualLon), lon);
        saveClose();
        ASSERT_EQ(aprsDialog(), nullptr) << source << " " << port;
    }
    void fixNow(double lat, double lon) {
        GPSFix f;
        f.Valid = true;
        f.Lat = lat;
        f.Lon = lon;
        f.Seen = station->clock().now();
        station->gps().accept(f, false);
    }
    static bool labelsBecome(const std::string& gps, const std::string& pos) {
        return pumpUntil([&] { return text(kGPSStatusLabel) == gps && text(kPOSStatusLabel) == pos; }, 10000ms);
    }

    HWND dialog = nullptr;
};

// The far end of COM5's cable, where a GPS receiver would be.
bool sendToCOM5(const std::string& bytes) {
    const char* peer = std::getenv("QAV_TEST_SERIAL_PEER");
    if (peer == nullptr) return false;
    WinHandle h(CreateFileW(wstr(std::string("Z:") + peer).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    return h.valid() && WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

TEST_F(AprsSetup, OpensOnceFromTheButtonAndTheMenuWithTheConfiguration) {
    station->config().update([](Config& cfg) {
        cfg.PositionSource = "GPS + MANUAL BACKUP";
        cfg.ManualLat = "-33.8568";
        cfg.ManualLon = "151.2153";
        cfg.GPSCOM = "COM7";
        cfg.GPSBaud = 1200;  // not offered
        cfg.BeaconMode = "SOMETIMES";
        cfg.FixedInterval = "15 min";
        cfg.APRSComment = " QAV1200 test ";
    });
    openDialog(kIdAprsSetup);
    command(main, kIdAprsGpsSetup);
    EXPECT_EQ(aprsDialog(), dialog);
    expectTheOneDialog(dialog, main, kAprsTitle, 575, 370);

    EXPECT_EQ(comboText(c(kIdPositionSource)), "GPS + MANUAL BACKUP");
    EXPECT_EQ(getText(c(kIdManualLat)), "-33.8568");
    EXPECT_EQ(getText(c(kIdManualLon)), "151.2153");
    EXPECT_EQ(getText(c(kIdGPSCOM)), "COM7");
    EXPECT_EQ(comboText(c(kIdGPSBaud)), "4800");
    EXPECT_EQ(comboText(c(kIdBeaconMode)), "OFF");
    EXPECT_EQ(comboText(c(kIdFixedInterval)), "15 min");
    EXPECT_TRUE(IsWindowEnabled(c(kIdFixedInterval)));
    EXPECT_EQ(getText(c(kIdAprsComment)), " QAV1200 test ");
    EXPECT_EQ(SendMessageW(c(kIdFixedInterval), CB_GETCOUNT, 0, 0), 7);

    EXPECT_EQ(checkLabelsHoldTheirTexts(dialog), 12);
}

TEST_F(AprsSetup, SaveCloseStoresTheFieldsAndShowsTheManualPosition) {
    openDialog();
    comboSelectText(c(kIdPositionSource), "MANUAL / FIXED");
    setText(c(kIdManualLat), "  39.5 ");
    setText(c(kIdManualLon), " -94.25");
    setText(c(kIdGPSCOM), "3");
    comboSelectText(c(kIdGPSBaud), "38400");
    comboSelectText(c(kIdBeaconMode), "FIXED INTERVAL");
    comboSelectText(c(kIdFixedInterval), "2 min");
    setText(c(kIdAprsComment), "  on the road ");
    saveClose();
    EXPECT_EQ(aprsDialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    const Config cfg = station->config().current();
    EXPECT_EQ(cfg.PositionSource, "MANUAL / FIXED");
    EXPECT_EQ(cfg.ManualLat, "39.5");
    EXPECT_EQ(cfg.ManualLon, "-94.25");
    EXPECT_EQ(cfg.GPSCOM, "COM3");
    EXPECT_EQ(cfg.GPSBaud, 38400);
    EXPECT_EQ(cfg.BeaconMode, "FIXED INTERVAL");
    EXPECT_EQ(cfg.FixedInterval, "2 min");
    EXPECT_EQ(cfg.APRSComment, "  on the road ");
    Result<std::string> file = readFile(configFile());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(contains(file.Value, "\r\nposition_source=MANUAL / FIXED\r\nmanual_lat=39.5\r\nmanual_lon=-94.25\r\n"
                                     "gps_com=COM3\r\ngps_baud=38400\r\nbeacon_mode=FIXED INTERVAL\r\n"
                                     "fixed_interval=2 min\r\naprs_comment=  on the road \r\n"));
    // The reader is not started for a manual position, however the port.
    EXPECT_TRUE(labelsBecome("GPS: OFF", "POS: 39.50000,-94.25000"));
    EXPECT_FALSE(station->gpsReader().running());
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(AprsSetup, CoordinatesThatAreNotPlainDecimalsInRangeAreRefused) {
    openDialog();
    struct Case {
        const char* lat;
        const char* lon;
    };
    for (const Case& t : {Case{"45", ""}}) {
        setText(c(kIdManualLat), t.lat);
        setText(c(kIdManualLon), t.lon);
        saveClose();
        EXPECT_EQ(aprsDialog(), dialog) << t.lat << " " << t.lon;
    }
    std::vector<Box> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    for (const Box& b : shown) {
        EXPECT_EQ(b.Caption, "QAV APRS");
        EXPECT_EQ(b.Text, "Manual coordinates must be decimal latitude -90..90 and longitude -180..180");
        EXPECT_EQ(b.Style, 48u);
    }
    EXPECT_EQ(station->config().current().ManualLat, "");
    EXPECT_FALSE(fileExists(configFile()));
    EXPECT_EQ(getText(c(kIdManualLat)), "45");  // the operator's text stays

    // The close box keeps nothing.
    setText(c(kIdManualLat), "12");
    setText(c(kIdManualLon), "34");
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(aprsDialog(), nullptr);
    EXPECT_EQ(aprsControl(kIdManualLat), nullptr);
    EXPECT_EQ(station->config().current().ManualLat, "");
}

TEST_F(AprsSetup, UseGPSAsManualNeedsACurrentFix) {
    station->config().update([](Config& cfg) { cfg.ManualLat = "1"; });
    openDialog();
    command(dialog, kIdUseGPSAsManual, BN_CLICKED, c(kIdUseGPSAsManual));
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV GPS");
    EXPECT_EQ(shownBoxes()[0].Text, "No current GPS fix is available.");
    EXPECT_EQ(shownBoxes()[0].Style, 48u);
    EXPECT_EQ(getText(c(kIdManualLat)), "1");

    fixNow(39.1234567, -94.5);
    command(dialog, kIdUseGPSAsManual, BN_CLICKED, c(kIdUseGPSAsManual));
    EXPECT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(getText(c(kIdManualLat)), "39.123457");
    EXPECT_EQ(getText(c(kIdManualLon)), "-94.500000");
    EXPECT_EQ(station->config().current().ManualLat, "1");  // stored only by SAVE / CLOSE
}

// The real serial port under Wine: COM5 is one end of a pty pair, and the
// test writes what a receiver would at the other.
TEST_F(AprsSetup, TheLabelsFollowTheReaderAndItsSettings) {
    openStarted();
    saveWith("GPS", "5");
    ASSERT_TRUE(labelsBecome("GPS: NO FIX", "POS: --,--")) << text(kGPSStatusLabel);
    ASSERT_TRUE(sendToCOM5("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                           "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
    ASSERT_TRUE(labelsBecome("GPS: FIX", "POS: 48.11730,11.51667")) << text(kGPSStatusLabel);
    EXPECT_DOUBLE_EQ(station->currentGPS().SpeedKnots, 22.4);

    saveWith("GPS", "COM42");  // no such port
    EXPECT_TRUE(labelsBecome("GPS: PORT ERR", "POS: --,--")) << text(kGPSStatusLabel);
    EXPECT_FALSE(station->gpsReader().running());
    saveWith("GPS", "  ");
    EXPECT_TRUE(labelsBecome("GPS: NO PORT", "POS: --,--")) << text(kGPSStatusLabel);
    saveWith("GPS + MANUAL BACKUP", "", "-33.8568", "151.2153");
    EXPECT_TRUE(labelsBecome("GPS: NO PORT", "POS: -33.85680,151.21530")) << text(kGPSStatusLabel);
    saveWith("MANUAL / FIXED", "5", "-33.8568", "151.2153");
    EXPECT_TRUE(labelsBecome("GPS: OFF", "POS: -33.85680,151.21530")) << text(kGPSStatusLabel);
    EXPECT_FALSE(station->gpsReader().running());
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(AprsSetup, ClosingStopsTheReader) {
    openStarted();
    saveWith("GPS", "COM5");
    ASSERT_TRUE(labelsBecome("GPS: NO FIX", "POS: --,--"));
    ASSERT_TRUE(station->gpsReader().running());
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(station->gpsReader().running());
}

// A due beacon that the transmitter refuses shows nothing and is asked for
// again at every tick, but logged only once for as long as its reason
// stays the same.
TEST_F(AprsSetup, ARefusedBeaconIsOnlyLoggedOnceAndAskedForAgain) {
    ASSERT_FALSE(station->beacons().snapshot().LastBeacon.has_value()) << "a beacon was recorded before this test";
    station->config().update([](Config& cfg) {
        cfg.Mode = "APRS";
        cfg.MyCall = "N0TST";
        cfg.Keying = "VOX";
        cfg.PositionSource = "GPS";
        cfg.BeaconMode = "FIXED INTERVAL";
    });
    open();
    LogMark mark;
    auto count = [&](const std::string& line) {
        const std::string log = mark.added();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const std::string noPosition =
        " TX blocked: No valid APRS position is available. Open APRS SETUP and enter manual coordinates or establish "
        "a GPS fix\r\n";
    const std::string receiveOnly = " TX blocked: Receive Only blocks transmit\r\n";
    struct Tick {
        const char* keying;
        size_t noPositionLines, receiveOnlyLines;  // in the log after the tick
    };
    for (const Tick& t : {Tick{"VOX", 1, 0}, Tick{"VOX", 1, 0}, Tick{"VOX", 1, 0}, Tick{"RECEIVE ONLY", 1, 1},
                          Tick{"RECEIVE ONLY", 1, 1}}) {
        station->config().update([&](Config& cfg) { cfg.Keying = t.keying; });
        SendMessageW(main, WM_TIMER, TIMER_TICK, 0);
        // The beacon was asked for, composed on the window thread and
        // refused by the transmitter thread.
        ASSERT_TRUE(pumpUntil([this] { return !station->ownTransmitPending() && !station->transmitter().busy(); }))
            << mark.added();
        pumpUntil(nullptr, 200ms);
        EXPECT_EQ(count(noPosition), t.noPositionLines) << t.keying << "\n" << mark.added();
        EXPECT_EQ(count(receiveOnly), t.receiveOnlyLines) << t.keying << "\n" << mark.added();
    }
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_FALSE(station->beacons().snapshot().LastBeacon.has_value());
}

}  // namespace
}  // namespace qav
