// APRS Digipeater Setup.

#include "station/ui/win/station_ui_test_win.h"

#include "station/ui/win/digi_dialog_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// ---- digipeater setup --------------------------------------------------------

class DigiSetup : public StationUI {
protected:
    void openDialog() {
        if (main == nullptr) open();
        command(main, kIdDigiSetup);
        dialog = digiDialog();
        ASSERT_NE(dialog, nullptr);
    }
    HWND c(int id) { return digiControl(id); }
    void saveClose() { command(dialog, kIdDigiSave, BN_CLICKED, c(kIdDigiSave)); }
    HWND dialog = nullptr;
};

TEST_F(DigiSetup, OpensOnceWithTheConfigurationAndItsFallbacks) {
    station->config().update([](Config& c) {
        c.MyCall = "N0CALL";
        c.DigiMode = "WIDE1-1 FILL-IN";
        c.DigiCall = "";
        c.DigiMaxHops = 3;
        c.DigiDupeSeconds = 45;
    });
    open();
    setText(ctl(kMyCallEdit), "n0own-2");
    openDialog();
    command(main, kIdDigiSetup);
    EXPECT_EQ(digiDialog(), dialog);
    expectTheOneDialog(dialog, main, kDigiTitle, 610, 330);
    EXPECT_EQ(comboText(c(kIdDigiMode)), "WIDE1-1 FILL-IN");
    // The main window's call, captured as the dialog opened.
    EXPECT_EQ(getText(c(kIdDigiCall)), "N0OWN-2");
    EXPECT_EQ(SendMessageW(c(kIdDigiCall), EM_GETLIMITTEXT, 0, 0), 9);
    EXPECT_EQ(comboText(c(kIdDigiMaxHops)), "1");
    EXPECT_EQ(comboText(c(kIdDigiHoldOff)), "10 sec");
}

TEST_F(DigiSetup, SaveStoresReportsAndClosesAndARefusalKeepsItOpen) {
    openDialog();
    pick(dialog, kIdDigiMode, c(kIdDigiMode), "WIDE1/WIDE2 NEW-N");
    setText(c(kIdDigiCall), "N0TST-16");
    saveClose();
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV Digipeater");
    EXPECT_EQ(shownBoxes()[0].Text, "Digipeater callsign: invalid SSID");
    EXPECT_EQ(shownBoxes()[0].Style, 48u);
    EXPECT_NE(digiDialog(), nullptr);
    EXPECT_EQ(station->config().current().DigiMode, "OFF");

    setText(c(kIdDigiCall), "N0TST-1");
    pick(dialog, kIdDigiMaxHops, c(kIdDigiMaxHops), "2");
    pick(dialog, kIdDigiHoldOff, c(kIdDigiHoldOff), "60 sec");
    saveClose();
    EXPECT_EQ(digiDialog(), nullptr);
    const Config cfg = station->config().current();
    EXPECT_EQ(cfg.DigiMode, "WIDE1/WIDE2 NEW-N");
    EXPECT_EQ(cfg.DigiCall, "N0TST-1");
    EXPECT_EQ(cfg.DigiMaxHops, 2);
    EXPECT_EQ(cfg.DigiDupeSeconds, 60);
    EXPECT_TRUE(fileExists(configFile()));
    ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "DIGI: WIDE1/WIDE2 NEW-N call=N0TST-1 max=2 dupe=60s\r\n"); }));
}

}  // namespace
}  // namespace qav
