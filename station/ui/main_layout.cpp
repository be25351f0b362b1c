#include "station/ui/main_layout.h"

#include <algorithm>

namespace qav {

MainLayout mainLayout(int clientWidth, int clientHeight) {
    MainLayout l;
    const int W = std::max(clientWidth, kLayoutMinWidth);
    const int H = std::max(clientHeight, kLayoutMinHeight);
    l.Width = W;
    l.Height = H;
    l.Wide = W >= kWideLayoutMinWidth;
    auto& r = l.Rects;
    // Each status label is as wide as the longest text it shows ("GPS:
    // CONFIG ERR", "POS: -89.99999,-179.99999", "PTT: UNKEY ERROR") and a
    // few pixels more.
    if (l.Wide) {
        r[kModeLabel] = {10, 12, 40, 20};
        r[kModeCombo] = {52, 8, 110, 180};
        r[kMyCallLabel] = {175, 12, 55, 20};
        r[kMyCallEdit] = {232, 8, 95, 23};
        r[kDestLabel] = {340, 12, 35, 20};
        r[kDestEdit] = {377, 8, 95, 23};
        r[kPathLabel] = {485, 12, 35, 20};
        r[kPathCombo] = {522, 8, W - 532, 230};
        r[kTxMessageLabel] = {10, 43, 80, 20};
        r[kTxMessageEdit] = {10, 63, W - 190, 82};
        r[kSendButton] = {W - 178, 63, 155, 31};
        r[kClearButton] = {W - 178, 101, 155, 31};
        r[kAprsSetupButton] = {10, 153, 120, 28};
        r[kPathHelpButton] = {138, 153, 110, 28};
        r[kRXStatusLabel] = {254, 158, 78, 20};
        r[kGPSStatusLabel] = {336, 158, 104, 20};
        r[kPOSStatusLabel] = {444, 158, 144, 20};
        r[kPTTStatusLabel] = {592, 158, 110, 20};
        r[kCarrierStatusLabel] = {706, 158, 66, 20};
        r[kCRCStatusLabel] = {776, 158, 60, 20};
        r[kMonitorLabel] = {10, 190, 110, 20};
        r[kMonitorEdit] = {10, 211, W - 20, H - 221};
    } else {
        r[kModeLabel] = {10, 12, 40, 20};
        r[kModeCombo] = {52, 8, 100, 180};
        r[kMyCallLabel] = {162, 12, 55, 20};
        r[kMyCallEdit] = {217, 8, 90, 23};
        r[kDestLabel] = {317, 12, 35, 20};
        r[kDestEdit] = {354, 8, W < 515 ? 88 : 95, 23};
        r[kPathLabel] = {10, 42, 35, 20};
        r[kPathCombo] = {47, 37, W - 57, 230};
        r[kTxMessageLabel] = {10, 70, 80, 20};
        r[kTxMessageEdit] = {10, 88, W - 20, 58};
        r[kSendButton] = {210, 151, 145, 28};
        r[kClearButton] = {360, 151, 90, 28};
        r[kAprsSetupButton] = {10, 151, 100, 28};
        r[kPathHelpButton] = {115, 151, 90, 28};
        r[kRXStatusLabel] = {10, 184, 78, 20};
        r[kGPSStatusLabel] = {92, 184, 104, 20};
        r[kPOSStatusLabel] = {10, 204, W - 20, 20};
        r[kPTTStatusLabel] = {200, 184, 110, 20};
        r[kCarrierStatusLabel] = {314, 184, 70, 20};
        r[kCRCStatusLabel] = {388, 184, 60, 20};
        r[kMonitorLabel] = {10, 224, 110, 20};
        r[kMonitorEdit] = {10, 243, W - 20, H - 253};
    }
    return l;
}

}  // namespace qav
