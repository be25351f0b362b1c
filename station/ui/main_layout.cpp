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
        r[kRXStatusLabel] = {265, 158, 100, 20};
        r[kGPSStatusLabel] = {370, 158, 72, 20};
        r[kPOSStatusLabel] = {445, 158, 140, 20};
        r[kPTTStatusLabel] = {588, 158, 82, 20};
        r[kCarrierStatusLabel] = {673, 158, 90, 20};
        r[kCRCStatusLabel] = {766, 158, 70, 20};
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
        r[kRXStatusLabel] = {10, 184, 90, 20};
        r[kGPSStatusLabel] = {103, 184, 70, 20};
        r[kPOSStatusLabel] = {10, 204, W - 20, 20};
        r[kPTTStatusLabel] = {176, 184, 115, 20};
        r[kCarrierStatusLabel] = {294, 184, 100, 20};
        r[kCRCStatusLabel] = {397, 184, 90, 20};
        r[kMonitorLabel] = {10, 224, 110, 20};
        r[kMonitorEdit] = {10, 243, W - 20, H - 253};
    }
    return l;
}

}  // namespace qav
