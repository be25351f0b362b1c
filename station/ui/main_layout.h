#pragma once
// Where the main window's controls go for a client-area size: a wide
// layout with one row of fields and one row of status labels, and a compact
// one that stacks them for narrow windows.

#include <array>

namespace qav {

enum MainControl {
    kModeLabel,
    kModeCombo,
    kMyCallLabel,
    kMyCallEdit,
    kDestLabel,
    kDestEdit,
    kPathLabel,
    kPathCombo,
    kTxMessageLabel,
    kTxMessageEdit,
    kSendButton,
    kClearButton,
    kAprsSetupButton,
    kPathHelpButton,
    kRXStatusLabel,
    kGPSStatusLabel,
    kPOSStatusLabel,
    kPTTStatusLabel,
    kCarrierStatusLabel,
    kCRCStatusLabel,
    kMonitorLabel,
    kMonitorEdit,
    kMainControlCount
};

struct CtlRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const CtlRect& o) const { return X == o.X && Y == o.Y && Width == o.Width && Height == o.Height; }
};

// Smaller client areas are laid out as if they had this size; controls are
// then cut off at the right or bottom rather than squeezed.
constexpr int kLayoutMinWidth = 500;
constexpr int kLayoutMinHeight = 340;

// The wide layout's status row ends at x 836 (the CRC label); below that
// width the row would run past the right edge, so narrower windows use the
// compact layout, whose rows all fit from 500 on.
constexpr int kWideLayoutMinWidth = 836;

struct MainLayout {
    bool Wide = false;
    int Width = 0;   // the width laid out for, at least kLayoutMinWidth
    int Height = 0;  // at least kLayoutMinHeight
    // Combo-box heights include their dropped-down list.
    std::array<CtlRect, kMainControlCount> Rects{};
};

MainLayout mainLayout(int clientWidth, int clientHeight);

}  // namespace qav
