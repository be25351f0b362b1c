#pragma once
// The Client Interfaces Setup dialog: the KISS-over-TCP and AGW servers
// other programs connect to, their ports, whether other computers may
// connect and which, and what listens now. SAVE stores and restarts the servers.

#include <windows.h>

#include <functional>

#include "station/link/link_status.h"

namespace qav {

class Station;

constexpr const char* kLinkTitle = "QAV - Client Interfaces Setup";
constexpr int kLinkWidth = 610;
constexpr int kLinkHeight = 400;

// Control ids, and the lookup keys of the labels.
enum LinkId : int {
    kIdLinkKiss = 6001,
    kIdLinkKissPort = 6002,
    kIdLinkAgw = 6003,
    kIdLinkAgwPort = 6004,
    kIdLinkNetwork = 6005,
    kIdLinkSave = 6006,
    kIdLinkClose = 6007,
    kIdLinkAllow = 6008,
    kKeyLinkNow = 6020,
};

// How the windows reach the client interfaces: what they are doing now,
// and a restart that brings them in line with the configuration.
struct LinkHooks {
    std::function<LinkStatus()> Status;
    std::function<void()> Restart;
};

void openLinkSetup(Station& station, LinkHooks hooks);
// Null while the dialog is closed.
HWND linkDialog();
HWND linkControl(int id);

// Shows what listens now, when the dialog is open.
void refreshLinkNow();

}  // namespace qav
