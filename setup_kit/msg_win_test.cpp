// The message box of the small programs, answered from another thread as
// an operator would: no owner, the caption and text as given, the buttons
// and icon of the style, and the pressed button's identifier returned.

#include "setup_kit/msg_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/box_style.h"

namespace qav {
namespace {

struct Seen {
    std::wstring Text;
    HWND Owner = nullptr;
    bool HasYes = false;
    HICON Icon = nullptr;
};

BOOL CALLBACK readChild(HWND w, LPARAM param) {
    auto* seen = reinterpret_cast<Seen*>(param);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring(cls) != L"Static") return TRUE;
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(w, STM_GETICON, 0, 0))) seen->Icon = icon;
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    if (wcslen(text) > seen->Text.size()) seen->Text = text;
    return TRUE;
}

// Finds the box, records it and presses the button.
Seen answer(int button) {
    Seen seen;
    for (int i = 0; i < 100; ++i) {
        if (HWND box = FindWindowW(L"#32770", L"QAV msg test")) {
            Sleep(100);
            seen.Owner = GetWindow(box, GW_OWNER);
            seen.HasYes = GetDlgItem(box, IDYES) != nullptr;
            EnumChildWindows(box, readChild, reinterpret_cast<LPARAM>(&seen));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return seen;
        }
        Sleep(100);
    }
    return seen;
}

TEST(Msg, ShowsTheBoxOfTheStyleAndReturnsTheButtonPressed) {
    const struct {
        unsigned Style;
        int Button;
        const wchar_t* Icon;
        bool HasYes;
    } cases[] = {
        {kBoxQuestion, IDYES, IDI_QUESTION, true},
        {kBoxQuestion, IDNO, IDI_QUESTION, true},
        {kBoxError, IDOK, IDI_ERROR, false},
        {kBoxWarning, IDOK, IDI_WARNING, false},
        {kBoxInformation, IDOK, IDI_INFORMATION, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        Seen seen;
        std::thread operatorThread([&] { seen = answer(c.Button); });
        int pressed = msg("QAV msg test", std::string("first line\r\nsecond \xC3\xA4 with a NUL \0 inside", 41), c.Style);
        operatorThread.join();
        EXPECT_EQ(pressed, c.Button);
        EXPECT_EQ(seen.Owner, nullptr);
        EXPECT_EQ(seen.HasYes, c.HasYes);
        EXPECT_EQ(seen.Text, L"first line\r\nsecond \u00e4 with a NUL <0x00> inside");
        EXPECT_EQ(seen.Icon, LoadIconW(nullptr, c.Icon));
    }
}

}  // namespace
}  // namespace qav
