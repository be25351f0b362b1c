// Client Interfaces Setup.

#include "station/ui/win/station_ui_test_win.h"

#include "station/ui/link_setup.h"
#include "station/ui/win/link_dialog_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// ---- client interfaces setup -------------------------------------------------

class LinkSetup : public StationUI {
protected:
    // From the Setup menu, with the hooks the main window gives.
    void openFromMenu() {
        if (main == nullptr) open();
        command(main, kIdLinkSetup);
        dialog = linkDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // With servers that report what the configuration asks for and count
    // their restarts, as the station's do.
    void openWithServers() {
        if (main == nullptr) open();
        LinkHooks hooks;
        hooks.Status = [this] {
            const Config cfg = station->config().current();
            LinkStatus s;
            s.Kiss = {static_cast<uint16_t>(cfg.KissPort), cfg.KissPort != 0, 0, ""};
            s.Agw = {static_cast<uint16_t>(cfg.AgwPort), cfg.AgwPort != 0, 0, ""};
            s.Network = cfg.ServerNetwork;
            return s;
        };
        hooks.Restart = [this] { restartedWith.push_back(station->config().current()); };
        openLinkSetup(*station, hooks);
        dialog = linkDialog();
        ASSERT_NE(dialog, nullptr);
    }
    HWND c(int id) { return linkControl(id); }
    void save() { command(dialog, kIdLinkSave, BN_CLICKED, c(kIdLinkSave)); }
    std::string file() {
        Result<std::string> text = readFile(configFile());
        return text.ok() ? text.Value : std::string();
    }

    HWND dialog = nullptr;
    std::vector<Config> restartedWith;
};

TEST_F(LinkSetup, OpensOnceFromTheSetupMenuWithEverythingOff) {
    open();
    HMENU setup = GetSubMenu(GetMenu(main), 1);
    EXPECT_EQ(GetMenuItemID(setup, 2), static_cast<UINT>(kIdDigiSetup));
    EXPECT_EQ(GetMenuItemID(setup, 3), static_cast<UINT>(kIdLinkSetup));
    wchar_t item[64] = {};
    GetMenuStringW(setup, 3, item, 64, MF_BYPOSITION);
    EXPECT_EQ(narrow(item), "Client Interfaces Setup");

    openFromMenu();
    command(main, kIdLinkSetup);
    EXPECT_EQ(linkDialog(), dialog);
    expectTheOneDialog(dialog, main, kLinkTitle, 610, 400);
    for (int id : {kIdLinkKiss, kIdLinkAgw, kIdLinkNetwork}) EXPECT_FALSE(isChecked(c(id))) << id;
    for (int id : {kIdLinkKissPort, kIdLinkAgwPort}) {
        EXPECT_EQ(getText(c(id)), "") << id;
        EXPECT_FALSE(IsWindowEnabled(c(id))) << id;
    }
    EXPECT_EQ(getText(c(kIdLinkAllow)), "");
    EXPECT_EQ(getText(c(kKeyLinkNow)), "NOW: both servers off");
    EXPECT_EQ(checkLabelsHoldTheirTexts(dialog), 8);
}

TEST_F(LinkSetup, AServerTurnedOnOffersItsConventionalPortUnlessOneIsThere) {
    station->config().update([](Config& cfg) { cfg.AgwPort = 8100; });
    openFromMenu();
    EXPECT_TRUE(isChecked(c(kIdLinkAgw)));
    EXPECT_EQ(getText(c(kIdLinkAgwPort)), "8100");
    EXPECT_TRUE(IsWindowEnabled(c(kIdLinkAgwPort)));

    click(dialog, kIdLinkKiss, c(kIdLinkKiss), true);
    EXPECT_EQ(getText(c(kIdLinkKissPort)), "8001");
    EXPECT_TRUE(IsWindowEnabled(c(kIdLinkKissPort)));
    // Off and on again keeps what the operator typed.
    setText(c(kIdLinkKissPort), "9001");
    click(dialog, kIdLinkKiss, c(kIdLinkKiss), false);
    EXPECT_FALSE(IsWindowEnabled(c(kIdLinkKissPort)));
    click(dialog, kIdLinkKiss, c(kIdLinkKiss), true);
    EXPECT_EQ(getText(c(kIdLinkKissPort)), "9001");

    click(dialog, kIdLinkAgw, c(kIdLinkAgw), false);
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), true);
    EXPECT_EQ(getText(c(kIdLinkAgwPort)), "8100");
    setText(c(kIdLinkAgwPort), "");
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), false);
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), true);
    EXPECT_EQ(getText(c(kIdLinkAgwPort)), "8000");
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(LinkSetup, SaveRefusesBadPortsThenStoresAndRestartsOnce) {
    openWithServers();
    click(dialog, kIdLinkKiss, c(kIdLinkKiss), true);
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), true);
    struct Refusal {
        const char* kiss;
        const char* agw;
        const char* text;
    };
    for (const Refusal& r : {Refusal{"0", "8000", "KISS port must be a whole number 1 to 65535"},
                             Refusal{"8001", "70000", "AGW port must be a whole number 1 to 65535"},
                             Refusal{"8001", "8001", "KISS and AGW ports must differ"}}) {
        const size_t before = shownBoxes().size();
        setText(c(kIdLinkKissPort), r.kiss);
        setText(c(kIdLinkAgwPort), r.agw);
        save();
        ASSERT_EQ(shownBoxes().size(), before + 1) << r.text;
        EXPECT_EQ(shownBoxes().back().Caption, "QAV Client Interfaces");
        EXPECT_EQ(shownBoxes().back().Text, r.text);
        EXPECT_EQ(shownBoxes().back().Style, kBoxWarning);
    }
    EXPECT_TRUE(restartedWith.empty());
    EXPECT_EQ(station->config().current().KissPort, 0);
    EXPECT_FALSE(fileExists(configFile()));

    setText(c(kIdLinkKissPort), "8001");
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), false);  // its refused port no longer counts
    save();
    EXPECT_EQ(shownBoxes().size(), 3u);
    // Stored before the restart, so the servers come back on the new ports.
    ASSERT_EQ(restartedWith.size(), 1u);
    EXPECT_EQ(restartedWith[0].KissPort, 8001);
    EXPECT_EQ(restartedWith[0].AgwPort, 0);
    EXPECT_TRUE(contains(file(), "kiss_port=8001\r\n"));
    EXPECT_FALSE(contains(file(), "agw_port"));
    EXPECT_FALSE(contains(file(), "server_network"));
    // SAVE leaves the dialog open, telling what listens now.
    EXPECT_EQ(linkDialog(), dialog);
    EXPECT_EQ(getText(c(kKeyLinkNow)), "NOW: KISS on port 8001 (no clients) - this computer only");

    command(dialog, kIdLinkClose, BN_CLICKED, c(kIdLinkClose));
    EXPECT_EQ(linkDialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(restartedWith.size(), 1u);
}

TEST_F(LinkSetup, OtherComputersAreLetInOnlyAfterAYes) {
    openWithServers();
    questionAnswer = IDNO;
    click(dialog, kIdLinkNetwork, c(kIdLinkNetwork), true);
    EXPECT_FALSE(isChecked(c(kIdLinkNetwork)));
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].Owner, dialog);
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV Client Interfaces");
    EXPECT_EQ(shownBoxes()[0].Text, kNetworkQuestion);
    EXPECT_EQ(shownBoxes()[0].Style, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));

    questionAnswer = IDYES;
    click(dialog, kIdLinkNetwork, c(kIdLinkNetwork), true);
    EXPECT_TRUE(isChecked(c(kIdLinkNetwork)));
    EXPECT_EQ(shownBoxes().size(), 2u);
    click(dialog, kIdLinkAgw, c(kIdLinkAgw), true);
    // Which computers, checked like the ports.
    setText(c(kIdLinkAllow), "192.168.1.0/24, 192.168.2");
    save();
    ASSERT_EQ(shownBoxes().size(), 3u);
    EXPECT_EQ(shownBoxes().back().Text,
              "Allowed addresses: \"192.168.2\" is not an IPv4 address or prefix (such as 192.168.1.20 or "
              "192.168.1.0/24)");
    EXPECT_TRUE(restartedWith.empty());
    setText(c(kIdLinkAllow), "192.168.1.0/24");
    save();
    EXPECT_TRUE(station->config().current().ServerNetwork);
    EXPECT_TRUE(contains(file(), "agw_port=8000\r\nserver_network=1\r\nserver_allow=192.168.1.0/24\r\n"));
    EXPECT_EQ(getText(c(kKeyLinkNow)), "NOW: AGW on port 8000 (no clients) - other computers allowed");

    // Turning it off asks nothing.
    click(dialog, kIdLinkNetwork, c(kIdLinkNetwork), false);
    EXPECT_EQ(shownBoxes().size(), 3u);
    save();
    EXPECT_FALSE(contains(file(), "server_network"));
    EXPECT_EQ(restartedWith.size(), 2u);
}

}  // namespace
}  // namespace qav
