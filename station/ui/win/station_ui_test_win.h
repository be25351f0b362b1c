#pragma once
// The station's windows created for real in this process and driven through
// their messages, as the operator's clicks and the worker threads drive
// them. Run under Wine on a virtual display with the virtual sound card.
// What the tests of every window share: boxes recorded instead of shown,
// pumping, the controls and the log, and a fixture with a station of its
// own for each test.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/wstr.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/station.h"
#include "station/ui/main_layout.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

struct Box {
    HWND Owner;
    std::string Caption, Text;
    unsigned Style;
};

inline std::mutex boxMu;
inline std::vector<Box> boxes;

inline void recordBox(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    std::lock_guard<std::mutex> lock(boxMu);
    boxes.push_back(Box{owner, caption, text, style});
}

inline std::vector<Box> shownBoxes() {
    std::lock_guard<std::mutex> lock(boxMu);
    return boxes;
}

// Questions are recorded with the boxes and get this answer (Yes unless a
// test says otherwise).
inline std::atomic<int> questionAnswer{kAnswerYes};

inline int answerQuestion(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    recordBox(owner, caption, text, style);
    return questionAnswer.load();
}

// Serves this thread's messages until done answers true or the time is up;
// answers done's last answer.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

inline void pump() { pumpUntil(nullptr, std::chrono::milliseconds(0)); }

inline HWND ctl(MainControl c) { return mainControl(c); }
inline std::string text(MainControl c) { return getText(ctl(c)); }
inline std::string monitorText() { return text(kMonitorEdit); }

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

inline void command(HWND window, int id, int notification = 0, HWND from = nullptr) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(from));
}

// Picks an item the way the operator does: the selection changes, then
// the parent hears CBN_SELCHANGE.
inline void pick(HWND parent, int id, HWND comboBox, const std::string& item) {
    comboSelectText(comboBox, item);
    command(parent, id, CBN_SELCHANGE, comboBox);
}

// Ticks or clears a check box the way the operator's click does.
inline void click(HWND parent, int id, HWND box, bool checked) {
    setChecked(box, checked);
    command(parent, id, BN_CLICKED, box);
}

inline void pickRow(HWND parent, int id, HWND comboBox, int row) {
    SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    command(parent, id, CBN_SELCHANGE, comboBox);
}

inline std::string configFile() { return cfgPath(); }
inline bool fileExists(const std::string& path) { return fileSize(path) >= 0; }
inline void removeFile(const std::string& path) { DeleteFileW(wstr(path).c_str()); }

inline int countTopWindows(const std::string& title) {
    struct Search {
        std::wstring title;
        int count = 0;
    } search{wstr(title)};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t buf[256] = {};
            GetWindowTextW(w, buf, 256);
            if (IsWindow(w) && s->title == buf) ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// The dialog is the only window of its title, owned by owner, of its outer
// size.
inline void expectTheOneDialog(HWND dialog, HWND owner, const std::string& title, int width, int height) {
    EXPECT_EQ(countTopWindows(title), 1) << title;
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner) << title;
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right - r.left, width) << title;
    EXPECT_EQ(r.bottom - r.top, height) << title;
}

// What the log gained since a mark.
struct LogMark {
    int64_t size = fileSize(logPath());
    std::string added() const {
        Result<std::string> all = readFile(logPath());
        if (!all.ok()) return std::string();
        return all.Value.substr(static_cast<size_t>(std::max<int64_t>(size, 0)));
    }
};

class StationUI : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered = !registerClass();
        ASSERT_TRUE(registered);
        setBoxPresenter(recordBox);
        setQuestionPresenter(answerQuestion);
    }

    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(boxMu);
            boxes.clear();
        }
        questionAnswer = kAnswerYes;
        removeFile(configFile());
        station = std::make_unique<Station>(windowsStationPlatform());
    }

    void open() {
        ASSERT_FALSE(createMain(*station));
        main = mainWindow();
        pump();
    }

    void TearDown() override {
        station->receiver().Stop();
        if (main != nullptr && IsWindow(main)) DestroyWindow(main);
        pump();
        EXPECT_TRUE(station->shutdown(pump));
        station.reset();
        removeFile(configFile());
        removeFile(joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav"));
    }

    std::unique_ptr<Station> station;
    HWND main = nullptr;
};

inline int textWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = wstr(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

inline int clientWidth(HWND control) {
    RECT r{};
    GetClientRect(control, &r);
    return r.right;
}

// Checks that each label of a dialog holds its text on one line; the
// number of labels.
inline int checkLabelsHoldTheirTexts(HWND dialog) {
    int labels = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, L"Static") != 0) continue;
        ++labels;
        const std::string t = getText(child);
        EXPECT_LE(textWidth(child, t), clientWidth(child)) << t;
    }
    return labels;
}

// Every text a label of this program shows fits it in both layouts, at the
// smallest client area of each (a static control would wrap the rest onto

}  // namespace qav
