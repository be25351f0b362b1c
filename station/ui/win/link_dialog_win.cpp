#include "station/ui/win/link_dialog_win.h"

#include <string>
#include <utility>

#include "common/box_style.h"
#include "station/config/config.h"
#include "station/station.h"
#include "station/ui/link_setup.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/setup_dialog_win.h"

namespace qav {

namespace {

constexpr const char* kLinkCaption = "QAV Client Interfaces";

class LinkDialog final : public SetupDialog {
public:
    LinkDialog() : SetupDialog(kLinkTitle, kLinkWidth, kLinkHeight) {}

    void setHooks(LinkHooks hooks) { hooks_ = std::move(hooks); }
    LinkStatus status() const { return hooks_.Status ? hooks_.Status() : LinkStatus{}; }
    void restart() const {
        if (hooks_.Restart) hooks_.Restart();
    }

private:
    void fill(HWND d) override;
    void command(int id, int notification) override;

    LinkHooks hooks_;
};

LinkDialog linkSetup;

HWND portEdit(int id, const std::string& port, bool on, int y, HWND d) {
    label("PORT", 240, y + 4, 45, 20, d);
    HWND h = linkSetup.keep(id, edit(port, kStyleEdit, 290, y, 80, 23, d, id));
    sendMsg(h, EM_SETLIMITTEXT, 5, 0);
    EnableWindow(h, on ? TRUE : FALSE);
    return h;
}

void LinkDialog::fill(HWND d) {
    const LinkFields f = linkFieldsOf(station().config().current());
    keep(kIdLinkKiss, checkBox("KISS over TCP", f.KissOn, 15, 22, 210, 20, d, kIdLinkKiss));
    portEdit(kIdLinkKissPort, f.KissPort, f.KissOn, 20, d);
    keep(kIdLinkAgw, checkBox("AGW packet engine", f.AgwOn, 15, 62, 210, 20, d, kIdLinkAgw));
    portEdit(kIdLinkAgwPort, f.AgwPort, f.AgwOn, 60, d);
    keep(kIdLinkNetwork, checkBox("Allow other computers to connect", f.Network, 15, 104, 300, 20, d, kIdLinkNetwork));
    label("ONLY FROM", 35, 136, 90, 20, d);
    keep(kIdLinkAllow, edit(f.Allowed, kStyleEdit, 130, 132, 460, 23, d, kIdLinkAllow));
    label("Addresses or prefixes, comma-separated (192.168.1.20, 192.168.1.0/24); empty: any.", 35, 160, 555, 20,
          d);
    label("Warning: clients are not authenticated. Any program that can reach a port can", 35, 190, 555, 20, d);
    label("key the transmitter and send any frame under any callsign; you answer for what", 35, 210, 555, 20, d);
    label("goes on the air under yours. Allow other computers only on a trusted network.", 35, 230, 555, 20, d);
    keep(kKeyLinkNow, label("", 15, 266, 575, 20, d));
    keep(kIdLinkSave, button("SAVE", 285, 315, 140, 31, d, kIdLinkSave));
    keep(kIdLinkClose, button("CLOSE", 435, 315, 140, 31, d, kIdLinkClose));
}

// A server's check clicked: its port edit follows it, and offers the port
// other programs look for first when it holds none.
void serverToggled(int checkId, int portId, int64_t conventional) {
    const bool on = isChecked(linkControl(checkId));
    HWND port = linkControl(portId);
    if (on) setText(port, offeredPort(getText(port), conventional));
    EnableWindow(port, on ? TRUE : FALSE);
}

// Letting other computers in lets them key the transmitter, so turning it
// on takes a second, deliberate answer.
void networkToggled() {
    HWND box = linkControl(kIdLinkNetwork);
    if (!isChecked(box)) return;
    if (!askedYes(linkDialog(), kLinkCaption, kNetworkQuestion, kBoxRiskQuestion)) setChecked(box, false);
}

void linkSave(Station& station) {
    LinkFields f;
    f.KissOn = isChecked(linkControl(kIdLinkKiss));
    f.KissPort = getText(linkControl(kIdLinkKissPort));
    f.AgwOn = isChecked(linkControl(kIdLinkAgw));
    f.AgwPort = getText(linkControl(kIdLinkAgwPort));
    f.Network = isChecked(linkControl(kIdLinkNetwork));
    f.Allowed = getText(linkControl(kIdLinkAllow));
    Result<LinkConfig> link = checkLinkFields(f);
    if (!link.ok()) {
        msgBox(kLinkCaption, link.Err.message(), kBoxWarning);
        return;
    }
    station.config().update([&](Config& c) { applyLinkConfig(c, link.Value); });
    const Error saved = station.config().save();
    // The servers follow the configuration the station holds, which has
    // changed whether or not the file could be written.
    linkSetup.restart();
    refreshLinkNow();
    if (saved) msgBox("QAV", saved.message(), kBoxError);
}

void LinkDialog::command(int id, int notification) {
    switch (id) {
        case kIdLinkKiss:
            if (notification == BN_CLICKED) serverToggled(kIdLinkKiss, kIdLinkKissPort, kKissConventionalPort);
            break;
        case kIdLinkAgw:
            if (notification == BN_CLICKED) serverToggled(kIdLinkAgw, kIdLinkAgwPort, kAgwConventionalPort);
            break;
        case kIdLinkNetwork:
            if (notification == BN_CLICKED) networkToggled();
            break;
        case kIdLinkSave:
            linkSave(station());
            break;
        case kIdLinkClose:
            close();
            break;
        default:
            break;
    }
}

}  // namespace

HWND linkDialog() { return linkSetup.window(); }

HWND linkControl(int id) { return linkSetup.control(id); }

void openLinkSetup(Station& station, LinkHooks hooks) {
    linkSetup.setHooks(std::move(hooks));
    linkSetup.open(station);
    refreshLinkNow();
}

void refreshLinkNow() {
    if (linkSetup.window() == nullptr) return;
    setText(linkControl(kKeyLinkNow), linkNowText(linkSetup.status()));
}

}  // namespace qav
