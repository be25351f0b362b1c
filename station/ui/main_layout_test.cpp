#include "station/ui/main_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qav {
namespace {

TEST(MainLayout, WidthsAndHeightsAcrossTheBreakpoints) {
    struct Case {
        int w, h;
        bool wide;
        CtlRect dest, path, txMessage, send, pos, monitor;
    };
    const std::vector<Case> cases = {
        // Below the minimum: laid out as 500 x 340.
        {499, 339, false, {354, 8, 88, 23}, {47, 37, 443, 230}, {10, 88, 480, 58}, {210, 151, 145, 28},
         {10, 204, 480, 20}, {10, 243, 480, 87}},
        {500, 340, false, {354, 8, 88, 23}, {47, 37, 443, 230}, {10, 88, 480, 58}, {210, 151, 145, 28},
         {10, 204, 480, 20}, {10, 243, 480, 87}},
        {514, 400, false, {354, 8, 88, 23}, {47, 37, 457, 230}, {10, 88, 494, 58}, {210, 151, 145, 28},
         {10, 204, 494, 20}, {10, 243, 494, 147}},
        {515, 400, false, {354, 8, 95, 23}, {47, 37, 458, 230}, {10, 88, 495, 58}, {210, 151, 145, 28},
         {10, 204, 495, 20}, {10, 243, 495, 147}},
        {699, 200, false, {354, 8, 95, 23}, {47, 37, 642, 230}, {10, 88, 679, 58}, {210, 151, 145, 28},
         {10, 204, 679, 20}, {10, 243, 679, 87}},
        {700, 500, false, {354, 8, 95, 23}, {47, 37, 643, 230}, {10, 88, 680, 58}, {210, 151, 145, 28},
         {10, 204, 680, 20}, {10, 243, 680, 247}},
        {835, 500, false, {354, 8, 95, 23}, {47, 37, 778, 230}, {10, 88, 815, 58}, {210, 151, 145, 28},
         {10, 204, 815, 20}, {10, 243, 815, 247}},
        {836, 339, true, {377, 8, 95, 23}, {522, 8, 304, 230}, {10, 63, 646, 82}, {658, 63, 155, 31},
         {444, 158, 144, 20}, {10, 211, 816, 119}},
        {1200, 900, true, {377, 8, 95, 23}, {522, 8, 668, 230}, {10, 63, 1010, 82}, {1022, 63, 155, 31},
         {444, 158, 144, 20}, {10, 211, 1180, 679}},
    };
    for (const Case& c : cases) {
        MainLayout l = mainLayout(c.w, c.h);
        const std::string at = std::to_string(c.w) + " x " + std::to_string(c.h);
        EXPECT_EQ(l.Wide, c.wide) << at;
        EXPECT_EQ(l.Rects[kDestEdit], c.dest) << at;
        EXPECT_EQ(l.Rects[kPathCombo], c.path) << at;
        EXPECT_EQ(l.Rects[kTxMessageEdit], c.txMessage) << at;
        EXPECT_EQ(l.Rects[kSendButton], c.send) << at;
        EXPECT_EQ(l.Rects[kPOSStatusLabel], c.pos) << at;
        EXPECT_EQ(l.Rects[kMonitorEdit], c.monitor) << at;
    }
}

bool isCombo(int i) { return i == kModeCombo || i == kPathCombo; }
bool isLabel(int i) {
    return i == kModeLabel || i == kMyCallLabel || i == kDestLabel || i == kPathLabel || i == kTxMessageLabel ||
           i == kMonitorLabel || (i >= kRXStatusLabel && i <= kCRCStatusLabel);
}

// What is drawn: a closed combo box is one field high, and a label's text
// takes the top 16 pixels of its rectangle.
CtlRect drawn(const MainLayout& l, int i) {
    CtlRect r = l.Rects[i];
    if (isCombo(i)) r.Height = 23;
    if (isLabel(i)) r.Height = 16;
    return r;
}

// At the smallest size of each layout, and larger, nothing is drawn over
// anything else and nothing reaches past the client area.
TEST(MainLayout, NothingOverlapsOrLeavesTheClientArea) {
    for (int w : {500, 514, 515, 835, kWideLayoutMinWidth, 1000}) {
        for (int h : {340, 600}) {
            MainLayout l = mainLayout(w, h);
            for (int i = 0; i < kMainControlCount; ++i) {
                CtlRect a = drawn(l, i);
                EXPECT_GE(a.X, 0);
                EXPECT_LE(a.X + a.Width, w) << "control " << i << " at width " << w;
                EXPECT_LE(a.Y + a.Height, h) << "control " << i << " at height " << h;
                for (int j = i + 1; j < kMainControlCount; ++j) {
                    CtlRect b = drawn(l, j);
                    bool apart = a.X + a.Width <= b.X || b.X + b.Width <= a.X || a.Y + a.Height <= b.Y ||
                                 b.Y + b.Height <= a.Y;
                    EXPECT_TRUE(apart) << "controls " << i << " and " << j << " at " << w << " x " << h;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qav
