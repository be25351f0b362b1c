// The station's windows created for real in this process and driven through
// their messages, as the operator's clicks and the worker threads drive
// them. Run under Wine on a virtual display with the virtual sound card.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/win_handle.h"
#include "common/wstr.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/station.h"
#include "station/ui/main_layout.h"
#include "station/ui/monitor_text.h"
#include "station/ui/win/aprs_dialog_win.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/digi_dialog_win.h"
#include "station/ui/win/radio_dialog_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// One message box as the station asked for it. Style keeps the raw flags, so the tests compare it
// with plain numbers.
struct Box {
    HWND Owner;
    std::string Caption, Text;
    unsigned Style;
};

// Guards boxes. The lock lets recordBox run on a worker thread while the test's thread reads the
// list.
std::mutex boxMu;
std::vector<Box> boxes;

// Stands in for the real message box: it stores the request and returns at once, so no modal loop
// waits for an operator who is not there. SetUpTestSuite installs it.
void recordBox(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    std::lock_guard<std::mutex> lock(boxMu);
    boxes.push_back(Box{owner, caption, text, style});
}

// Returns a copy made under the lock, so a caller may index it while workers go on adding. Two
// calls may differ. A test checks the size before it takes an element, because indexing an empty
// copy is undefined.
std::vector<Box> shownBoxes() {
    std::lock_guard<std::mutex> lock(boxMu);
    return boxes;
}

// Serves this thread's messages until done answers true or the time is up;
// answers done's last answer.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    // The deadline is fixed once, on a clock that does not jump with the system time. Each round
    // empties the queue, then asks done, then looks at the deadline, so done is asked at least
    // once even with a limit of 0.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageW hands out WM_QUIT like any other message, and it is dropped here so
            // that pumping goes on after a main window has closed. A test that wants to see the
            // quit must take it from the queue before it pumps again.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A null done is allowed. The function then serves messages for the whole limit and
        // answers false, which is how tests wait out a fixed time.
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Sleeps until a message arrives, but for 10 ms at most, because a worker thread may make
        // done true without sending this thread anything.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// With a limit of 0 the deadline has passed by the first look, so this empties the queue once and
// returns without waiting.
void pump() { pumpUntil(nullptr, 0ms); }

HWND ctl(MainControl c) { return mainControl(c); }
std::string text(MainControl c) { return getText(ctl(c)); }
std::string monitorText() { return text(kMonitorEdit); }

// The size test comes first because s.size() - tail.size() would wrap round to a huge number for a
// tail longer than s.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// SendMessageW returns only after the window has handled the command, so its direct effects can be
// checked on the next line. Effects that come from worker threads or posted messages still need
// pumpUntil. The defaults, notification 0 and no control, are what a menu item sends.
void command(HWND window, int id, int notification = 0, HWND from = nullptr) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(from));
}

// Picks an item the way the operator does: the selection changes, then
// the parent hears CBN_SELCHANGE.
void pick(HWND parent, int id, HWND comboBox, const std::string& item) {
    // Windows sends no CBN_SELCHANGE when a program changes a selection, so the notification has
    // to be sent by hand, and only after the change, since the handler reads the combo box.
    comboSelectText(comboBox, item);
    command(parent, id, CBN_SELCHANGE, comboBox);
}

// Like pick, but by zero-based row, for lists where the test is about the position and not the
// text.
void pickRow(HWND parent, int id, HWND comboBox, int row) {
    SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    command(parent, id, CBN_SELCHANGE, comboBox);
}

std::string configFile() { return cfgPath(); }
// A missing file has a negative size, so an empty file with size 0 still counts as existing.
bool fileExists(const std::string& path) { return fileSize(path) >= 0; }
// The result is ignored: deleting a file that is not there simply fails, and both SetUp and
// TearDown rely on that.
void removeFile(const std::string& path) { DeleteFileW(wstr(path).c_str()); }

// Counts the windows of the calling thread whose title matches exactly. EnumThreadWindows leaves
// out child windows and those of other threads, so it has to run on the thread that created the
// dialogs.
int countTopWindows(const std::string& title) {
    // The callback is a plain function pointer and can capture nothing, so the wanted title and
    // the running count travel to it through the LPARAM.
    struct Search {
        std::wstring title;
        int count = 0;
    } search{wstr(title)};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            // Room for 255 characters and the terminator. A longer title would be cut short and
            // then not match.
            wchar_t buf[256] = {};
            GetWindowTextW(w, buf, 256);
            if (IsWindow(w) && s->title == buf) ++s->count;
            // TRUE keeps the enumeration going. Stopping at the first match would hide a second
            // dialog of the same title.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// The dialog is the only window of its title, owned by owner, of its outer
// size.
void expectTheOneDialog(HWND dialog, HWND owner, const std::string& title, int width, int height) {
    EXPECT_EQ(countTopWindows(title), 1) << title;
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner) << title;
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right - r.left, width) << title;
    EXPECT_EQ(r.bottom - r.top, height) << title;
}

// What the log gained since a mark.
struct LogMark {
    // Taken when the mark is constructed, so a test must create the mark before the action whose
    // log lines it wants. A log that does not exist yet gives a negative size, which added()
    // treats as 0.
    int64_t size = fileSize(logPath());
    // Reads the whole log again on every call, so a later call can return more. A log that cannot
    // be read counts as nothing added.
    std::string added() const {
        Result<std::string> all = readFile(logPath());
        if (!all.ok()) return std::string();
        // This relies on the log only growing: substr throws if the file has become shorter than
        // the mark.
        return all.Value.substr(static_cast<size_t>(std::max<int64_t>(size, 0)));
    }
};

// Gives every test its own Station and a clean start without a configuration file. The window is
// not created in SetUp, so that a test can change the configuration first and then call open() to
// see how the window takes it up.
class StationUI : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A window class can be registered only once in a process, while this function runs again
        // for each fixture derived from this one. The static keeps the first answer. registerClass
        // answers with an error, so the negation means success.
        static const bool registered = !registerClass();
        ASSERT_TRUE(registered);
        setBoxPresenter(recordBox);
    }

    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(boxMu);
            boxes.clear();
        }
        // Done before the Station is constructed, so that settings left by an earlier run cannot
        // reach it.
        removeFile(configFile());
        station = std::make_unique<Station>(windowsStationPlatform());
    }

    // May be called again after the window has closed, and main then takes the new handle.
    // createMain answers with an error, so false is success. The pump delivers what creating the
    // window has posted. A failed ASSERT leaves only this function, not the test that called it.
    void open() {
        ASSERT_FALSE(createMain(*station));
        main = mainWindow();
        pump();
    }

    // The order matters: receive stops while the window still exists, then the window goes, then
    // the station shuts down, and only then is it freed. The files are removed last, when nothing
    // is left to write them again.
    void TearDown() override {
        station->receiver().Stop();
        // Several tests close the window themselves and main keeps the old handle, so the handle
        // is checked before it is destroyed.
        if (main != nullptr && IsWindow(main)) DestroyWindow(main);
        // Also swallows a WM_QUIT left by the closed window, which would otherwise stay in the
        // thread's queue for the next test.
        pump();
        // The station gets pump so that this thread's messages can still be served while it shuts
        // down.
        EXPECT_TRUE(station->shutdown(pump));
        station.reset();
        removeFile(configFile());
        removeFile(joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav"));
    }

    std::unique_ptr<Station> station;
    // Not cleared when the window is destroyed. Tests use the old handle to ask IsWindow whether
    // the window is really gone.
    HWND main = nullptr;
};

// ---- control helpers -----------------------------------------------------

TEST_F(StationUI, HelpersAcceptAMissingControlAndComboSelectionIgnoresCase) {
    // These calls come before open(), so no window exists. They must do nothing, or answer an
    // empty text, for a null handle.
    setText(nullptr, "x");
    EXPECT_EQ(getText(nullptr), "");
    EXPECT_EQ(comboText(nullptr), "");
    comboSelectText(nullptr, "PACKET");

    open();
    HWND mode = ctl(kModeCombo);
    comboSelectText(mode, "monitor");
    EXPECT_EQ(comboText(mode), "MONITOR");
    comboSelectText(mode, "packet");
    EXPECT_EQ(comboText(mode), "PACKET");
    comboSelectText(mode, "SSTV");  // no such item: the first
    EXPECT_EQ(SendMessageW(mode, CB_GETCURSEL, 0, 0), 0);

    // The free-text PATH box: without a selection its typed text.
    setText(ctl(kPathCombo), "Q0ZZZ-3,WIDE2-1");
    EXPECT_EQ(comboText(ctl(kPathCombo)), "Q0ZZZ-3,WIDE2-1");

    // A combo box of the test's own, with no items, since falling back to the first item needs a
    // first item. It is destroyed again so that main keeps just its own controls.
    HWND check = CreateWindowExW(0, L"COMBOBOX", L"", kStylePickList, 0, 0, 100, 100, main, nullptr,
                                 instanceHandle(), nullptr);
    comboSelectText(check, "anything");  // an empty list stays unselected
    EXPECT_EQ(SendMessageW(check, CB_GETCURSEL, 0, 0), CB_ERR);
    DestroyWindow(check);
}

// ---- main window ---------------------------------------------------------

TEST_F(StationUI, StartsWithTheConfiguredFieldsAndTheInitialTexts) {
    // Set before open(), because the fields are filled while the window is being created. The mode
    // is one the list does not have, so the box falls back to its first item, PACKET.
    station->config().update([](Config& c) {
        c.Mode = "no such mode";
        c.MyCall = "Q0ZZZ-7";
        c.Dest = "APRS";
        c.Path = "Q0ABC-1,WIDE2-1";
    });
    open();
    EXPECT_EQ(getText(main), kMainTitle);
    EXPECT_EQ(comboText(ctl(kModeCombo)), "PACKET");
    EXPECT_EQ(text(kMyCallEdit), "Q0ZZZ-7");
    EXPECT_EQ(text(kDestEdit), "APRS");
    EXPECT_EQ(text(kPathCombo), "Q0ABC-1,WIDE2-1");
    EXPECT_EQ(text(kRXStatusLabel), "RX: IDLE");
    EXPECT_EQ(text(kGPSStatusLabel), "GPS: OFF");
    EXPECT_EQ(text(kPOSStatusLabel), "POS: --,--");
    EXPECT_EQ(text(kCarrierStatusLabel), "Carrier: --");
    EXPECT_EQ(text(kCRCStatusLabel), "CRC: --");
    EXPECT_EQ(monitorText(),
              "QAV v1.0 BETA ready.\r\n1200 Baud Packet / APRS / Digipeater.\r\nCompact responsive UI enabled; "
              "Bell-202 DCD supports squelch-independent digipeating.\r\n");
    // Nine characters hold the longest AX.25 address as it is typed: six for the call, a hyphen
    // and two digits of SSID, 6 + 1 + 2.
    EXPECT_EQ(SendMessageW(ctl(kMyCallEdit), EM_GETLIMITTEXT, 0, 0), 9);
    EXPECT_EQ(SendMessageW(ctl(kDestEdit), EM_GETLIMITTEXT, 0, 0), 9);
    EXPECT_EQ(SendMessageW(ctl(kTxMessageEdit), EM_GETLIMITTEXT, 0, 0), 512);
    // The invalid mode was replaced by what the window shows.
    EXPECT_EQ(station->config().current().Mode, "PACKET");

    HMENU bar = GetMenu(main);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    // Positions count from 0 and include separators, so adding an item or a separator above one of
    // these moves it and fails the check.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 5), static_cast<UINT>(kIdExit));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 1), 0), static_cast<UINT>(kIdRadioSetup));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 2), 1), static_cast<UINT>(kIdAbout));
}

TEST_F(StationUI, TheDelayedStartLeavesReceiveIdleAndSaysSo) {
    LogMark mark;
    open();
    // Checked right after open() to show that the line does not come from creating the window. It
    // appears later, while pumpUntil serves messages.
    EXPECT_FALSE(contains(monitorText(), "RX idle"));
    ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "RX idle"); }, 4000ms));
    EXPECT_TRUE(endsWith(monitorText(), "RX idle - open Setup > Radio / Audio Setup and press START RX\r\n"));
    EXPECT_EQ(text(kRXStatusLabel), "RX: IDLE");
    EXPECT_FALSE(station->receiver().IsRunning());
    EXPECT_TRUE(contains(mark.added(), "Delayed startup complete; RX left idle by design\r\n"));
}

// A window procedure cannot carry data of its own, so the one it replaces is kept here. Installing
// withoutMinimum twice on the same window would store withoutMinimum itself and make it call
// itself without end, so each test puts the real one back.
WNDPROC realProc = nullptr;

// Lets a test size the window below the operator's minimum.
LRESULT CALLBACK withoutMinimum(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The real procedure runs first because it fills in the minimum size. Written the other way
    // round, the small value would be overwritten.
    LRESULT r = CallWindowProcW(realProc, w, m, wp, lp);
    if (m == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{1, 1};
    return r;
}

void setClientSize(HWND w, int width, int height) {
    // AdjustWindowRectEx turns the wanted client area into an outer size and allows for a menu bar
    // of one row. If a narrow window wraps its menu onto a second row, the client area comes out
    // lower than asked, so the layout test reads the height back instead of assuming it.
    RECT rc{0, 0, width, height};
    AdjustWindowRectEx(&rc, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
    // The adjusted rectangle starts at negative coordinates, so the outer size is the difference
    // of its edges and not right and bottom alone.
    SetWindowPos(w, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    pump();
}

// Gives a control's rectangle in the client coordinates of its parent, which are the ones the
// layout is computed in. GetWindowRect answers in screen coordinates, and the two corners are
// mapped together as two points.
CtlRect placed(HWND parent, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return CtlRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TEST_F(StationUI, LayoutFollowsTheClientSize) {
    open();
    // Without this the window would stop at its minimum outer width of 540 and never reach the
    // client width of 499.
    realProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(withoutMinimum)));
    struct Case {
        int w, h;
        bool wide;
        int destWidth;
    };
    // One size for each layout. The first is also below the 500 x 340 that the layout keeps to, so
    // it shows that the controls then stay where they are for 500 x 340 and run past the window's
    // edge.
    for (const Case& c : {Case{499, 300, false, 88}, Case{1000, 700, true, 95}}) {
        setClientSize(main, c.w, c.h);
        RECT client{};
        GetClientRect(main, &client);
        // The expected rectangles are computed from this size, so a window that did not take the
        // width would make the comparisons below meaningless.
        ASSERT_EQ(client.right, c.w);
        // The same function the expected positions come from, so the loop shows that every control
        // has been moved to its place. The fixed numbers after the loop check the function's own
        // results.
        const MainLayout l = mainLayout(client.right, client.bottom);
        ASSERT_EQ(l.Wide, c.wide) << c.w;
        const std::string at = format("%d x %ld", c.w, client.bottom);
        for (int i = 0; i < kMainControlCount; ++i) {
            const CtlRect want = l.Rects[i];
            const CtlRect got = placed(main, ctl(static_cast<MainControl>(i)));
            EXPECT_EQ(got.X, want.X) << "control " << i << " at " << at;
            EXPECT_EQ(got.Y, want.Y) << "control " << i << " at " << at;
            EXPECT_EQ(got.Width, want.Width) << "control " << i << " at " << at;
            // A combo box's window is its closed field; the given height
            // is its list's.
            if (i != kModeCombo && i != kPathCombo) {
                EXPECT_EQ(got.Height, want.Height) << "control " << i << " at " << at;
            }
        }
        EXPECT_EQ(placed(main, ctl(kDestEdit)).Width, c.destWidth) << at;
        // In the wide layout SEND keeps its distance from the right edge: at 1000 its left side is
        // at 1000 - 178 = 822. In the narrow one it stays at 210.
        EXPECT_EQ(placed(main, ctl(kSendButton)).X, c.wide ? std::max(c.w, 500) - 178 : 210) << at;
        const CtlRect monitor = placed(main, ctl(kMonitorEdit));
        // The monitor ends 10 above the bottom, with the height taken as at least 340. A client
        // height of 300 therefore puts its lower edge at 330, below what can be seen.
        EXPECT_EQ(monitor.Y + monitor.Height, std::max<int>(client.bottom, 340) - 10) << at;
    }
    // The real procedure goes back before TearDown destroys the window, so its last messages reach
    // it directly.
    SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(realProc));
}

// Measures the text in the control's own font. A fresh device context has the system font
// selected, so the control's font must be selected first. WM_GETFONT answers null for a control
// that uses the system font, and the context then keeps what it has.
int textWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = wstr(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    // The earlier font is put back before the context is released, so the control's font does not
    // stay selected in it.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// A client rectangle starts at 0, so its right edge is its width.
int clientWidth(HWND control) {
    RECT r{};
    GetClientRect(control, &r);
    return r.right;
}

// Checks that each label of a dialog holds its text on one line; the
// number of labels.
int checkLabelsHoldTheirTexts(HWND dialog) {
    int labels = 0;
    // Walks the direct children from sibling to sibling. Label windows are found by their class
    // name and not by a list of ids, so a new label is checked without a change here.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, L"Static") != 0) continue;
        // Counted so that the caller can compare with a known number. With no label found, the
        // width checks would pass without having checked anything.
        ++labels;
        const std::string t = getText(child);
        EXPECT_LE(textWidth(child, t), clientWidth(child)) << t;
    }
    return labels;
}

// Every text a label of this program shows fits it in both layouts, at the
// smallest client area of each (a static control would wrap the rest onto
// a line it has no room for).
TEST_F(StationUI, LabelsHoldTheirTexts) {
    open();
    realProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(withoutMinimum)));
    // The texts are listed by hand, so a new status text is checked only once it is added here.
    // For the position the candidates include the longest form, with both signs and three digits
    // of longitude.
    const std::vector<std::pair<MainControl, std::vector<std::string>>> texts = {
        {kModeLabel, {"MODE"}},
        {kMyCallLabel, {"MY CALL"}},
        {kDestLabel, {"DEST"}},
        {kPathLabel, {"PATH"}},
        {kTxMessageLabel, {"TX MESSAGE"}},
        {kMonitorLabel, {"PACKET MONITOR"}},
        {kRXStatusLabel, {"RX: IDLE", "RX: RUNNING", "RX: ERROR"}},
        {kGPSStatusLabel,
         {"GPS: OFF", "GPS: FIX", "GPS: NO FIX", "GPS: NO PORT", "GPS: PORT ERR", "GPS: CONFIG ERR"}},
        {kPOSStatusLabel, {"POS: --,--", "POS: -89.99999,-179.99999", "POS: -90.00000,-180.00000",
                           "POS: 48.11730,11.51667"}},
        {kPTTStatusLabel,
         {"PTT: IDLE", "PTT: TEST", "PTT: RX ONLY", "PTT: AUDIO TX", "PTT: DIGI TX", "PTT: UNKEY ERROR"}},
        {kCarrierStatusLabel, {"Carrier: YES", "Carrier: --"}},
        {kCRCStatusLabel, {"CRC: OK", "CRC: FAIL", "CRC: --"}},
    };
    // The narrow layout does not shrink below 500, and the wide one begins at kWideLayoutMinWidth,
    // so these widths are the tightest for each.
    for (int width : {500, kWideLayoutMinWidth}) {
        setClientSize(main, width, 340);
        for (const auto& [control, candidates] : texts)
            for (const std::string& t : candidates)
                EXPECT_LE(textWidth(ctl(control), t), clientWidth(ctl(control))) << t << " at width " << width;
    }
    SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(realProc));
}

TEST_F(StationUI, TheWindowCannotBeMadeSmallerThanItsMinimum) {
    open();
    MINMAXINFO info{};
    // Sent directly with a zeroed structure, so whatever stands in ptMinTrackSize afterwards was
    // written by the window.
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 540);
    EXPECT_EQ(info.ptMinTrackSize.y, 420);
    // Asks for less than the minimum in both directions. The window has to come out at 540 x 420
    // or more.
    SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT r{};
    GetWindowRect(main, &r);
    EXPECT_GE(r.right - r.left, 540);
    EXPECT_GE(r.bottom - r.top, 420);
}

TEST_F(StationUI, ModeAndKeyingDecideSend) {
    struct Case {
        const char* keying;
        const char* mode;
        bool enabled;
        const char* caption;
        const char* ptt;
    };
    const std::vector<Case> cases = {
        {"VOX", "APRS", true, "SEND POSITION", "PTT: IDLE"},
        {"HAMLIB PTT", "MONITOR", false, "SEND", "PTT: RX ONLY"},
    };
    open();
    for (const Case& c : cases) {
        // Changing the configuration alone does not refresh the window. The mode picked on the
        // next line does, and it then reads the new keying.
        station->config().update([&](Config& cfg) { cfg.Keying = c.keying; });
        pick(main, kIdMode, ctl(kModeCombo), c.mode);
        const std::string at = std::string(c.keying) + " / " + c.mode;
        // IsWindowEnabled answers any nonzero value for true, so it is reduced to a bool before
        // the comparison.
        EXPECT_EQ(IsWindowEnabled(ctl(kSendButton)) != FALSE, c.enabled) << at;
        EXPECT_EQ(text(kSendButton), c.caption) << at;
        EXPECT_EQ(text(kPTTStatusLabel), c.ptt) << at;
        EXPECT_EQ(station->config().current().Mode, c.mode) << at;  // at once, without a save
    }
    EXPECT_FALSE(fileExists(configFile()));

    // A selection that did not change (another notification) is ignored.
    pick(main, kIdMode, ctl(kModeCombo), "PACKET");
    // Selects MONITOR without the notification, so the box and the configuration now disagree.
    // CBN_DROPDOWN must not make the window read the box, and the mode stays PACKET.
    comboSelectText(ctl(kModeCombo), "MONITOR");
    command(main, kIdMode, CBN_DROPDOWN, ctl(kModeCombo));
    EXPECT_EQ(station->config().current().Mode, "PACKET");
}

TEST_F(StationUI, TransmitStatusAndTheTransmitter) {
    // VOX lets SEND be enabled in the starting mode. With it off from the start, the checks below
    // could not tell a refresh from no change.
    station->config().update([](Config& c) { c.Keying = "VOX"; });
    open();
    ASSERT_TRUE(IsWindowEnabled(ctl(kSendButton)));

    station->transmitter().setStatus("PTT: TEST");
    // The new status reaches the label through the window's message queue, so the test has to pump
    // before it can see it.
    ASSERT_TRUE(pumpUntil([] { return text(kPTTStatusLabel) == "PTT: TEST"; }));
    EXPECT_TRUE(IsWindowEnabled(ctl(kSendButton)));

    // wParam 0: the label only, even while the transmitter is taken.
    TransmitterClaim held = station->transmitter().take();
    ASSERT_TRUE(held.held());
    station->notifyWindow(WindowNews::TransmitStatus);
    // There is no event to wait for when nothing should happen, so messages are served for a fixed
    // time and the button is checked afterwards.
    pumpUntil(nullptr, 100ms);
    EXPECT_TRUE(IsWindowEnabled(ctl(kSendButton)));

    // wParam 1: SEND follows the flag; the label keeps the transmit text.
    station->notifyWindow(WindowNews::TransmitterChanged);
    ASSERT_TRUE(pumpUntil([] { return !IsWindowEnabled(ctl(kSendButton)); }));
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: TEST");

    // An empty status with wParam 1 leaves the label and refreshes SEND.
    held.release();
    station->transmitter().setStatus("");
    station->notifyWindow(WindowNews::TransmitterChanged);
    ASSERT_TRUE(pumpUntil([] { return IsWindowEnabled(ctl(kSendButton)) != FALSE; }));
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: IDLE");  // from the mode, not from the empty text

    pick(main, kIdMode, ctl(kModeCombo), "MONITOR");
    station->transmitter().setStatus("PTT: IDLE");
    station->notifyWindow(WindowNews::TransmitterChanged);
    // The label may already show RX ONLY from the change of mode, so waiting for that text could
    // end before the news has arrived. A fixed time makes sure that the plain PTT: IDLE had its
    // chance to replace it.
    pumpUntil(nullptr, 100ms);
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: RX ONLY");
}

TEST_F(StationUI, AReceiveUpdateIsShownInOrder) {
    open();
    RXUpdate first;
    first.Status = "RX RUNNING";
    first.Carrier = true;
    first.CRC = "OK";
    // Holds a control character, a NUL inside the text and a byte that is not valid UTF-8. The
    // space after each hex escape ends it, since a hex escape takes in all hex digits that follow.
    static const char raw[] = "N0CALL>CQ: bell\x07 nul\0 bad\xFF end";
    // The length is given because a string built from the pointer alone would stop at the inner
    // NUL. sizeof counts the terminator too, hence the - 1.
    first.Lines = {"K1ABC>APRS,WIDE1-1: hello", std::string(raw, sizeof raw - 1)};
    first.Monitor = {"DIGI DROP TX BUSY: K1ABC>APRS,Q0ZZZ*: hello"};
    RXUpdate second;
    second.Status = "RX PAUSED FOR TX";
    second.Carrier = false;
    station->postRX(first);
    // Waits for the last line of the update. The lines above it and the status labels belong to
    // the same update and are checked once it is there.
    ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "DIGI DROP"); }));
    EXPECT_EQ(text(kRXStatusLabel), "RX: RUNNING");
    EXPECT_EQ(text(kCarrierStatusLabel), "Carrier: YES");
    EXPECT_EQ(text(kCRCStatusLabel), "CRC: OK");
    EXPECT_TRUE(endsWith(monitorText(),
                         "RX: K1ABC>APRS,WIDE1-1: hello\r\n"
                         "RX: N0CALL>CQ: bell<0x07> nul<0x00> bad<0xFF> end\r\n"
                         "DIGI DROP TX BUSY: K1ABC>APRS,Q0ZZZ*: hello\r\n"));

    station->postRX(second);
    // Of the fields checked here the carrier is the one that this update changes, so it tells when
    // the update has been handled. The other labels can then be checked for having stayed.
    ASSERT_TRUE(pumpUntil([] { return text(kCarrierStatusLabel) == "Carrier: --"; }));
    EXPECT_EQ(text(kRXStatusLabel), "RX: RUNNING");  // another status leaves it
    EXPECT_EQ(text(kCRCStatusLabel), "CRC: OK");     // no CRC text leaves it

    RXUpdate stopped;
    stopped.Status = "RX STOPPED";
    stopped.CRC = "--";
    station->postRX(stopped);
    ASSERT_TRUE(pumpUntil([] { return text(kRXStatusLabel) == "RX: IDLE"; }));
    EXPECT_EQ(text(kCRCStatusLabel), "CRC: --");
}

TEST_F(StationUI, TheMonitorKeepsTakingLinesPastItsBound) {
    open();
    // Several lines an append, as a busy channel delivers them, so that
    // the slow text control of the test machine gets through 500 KB.
    std::string line;
    size_t appended = 0;
    int n = 0;
    // Each line has 94 bytes: 5 for the word and space, 6 digits, a space, 80 letters and the line
    // end. An append of eight lines is 752 bytes, so 512000 bytes take 681 appends and 5448 lines,
    // numbered 0 to 5447.
    while (appended < 500 * 1024) {
        std::string lines;
        for (int i = 0; i < 8; ++i, ++n) {
            line = format("line %06d %s\r\n", n, std::string(80, static_cast<char>('a' + n % 26)).c_str());
            lines += line;
        }
        appendMonitor(lines);
        appended += lines.size();
    }
    const std::string shown = monitorText();
    const std::wstring wide = wstr(shown);
    EXPECT_TRUE(endsWith(shown, line));
    // The bound is counted in UTF-16 units, the text control's own measure, so the text is widened
    // before its size is compared.
    EXPECT_LE(wide.size(), kMonitorMaxChars);
    // Nine lines of 94 characters allow 846 below the amount to keep, since old text goes in whole
    // lines and new text comes eight lines at a time.
    EXPECT_GE(wide.size(), kMonitorKeepChars - 9 * line.size());  // no more dropped than needed
    EXPECT_FALSE(contains(shown, "line 000000 "));
    EXPECT_FALSE(contains(shown, "QAV v1.0 BETA ready."));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(shown.rfind("line ", 0), 0u);  // a whole line first
    // Every line that is left is whole and in order.
    int previous = -1;
    for (size_t at = 0; at < shown.size();) {
        size_t end = shown.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // The six digits begin after the five characters of the word and its space. A line cut in
        // the middle would give no number or the wrong one.
        int number = std::stoi(shown.substr(at + 5, 6));
        // The first line left may have any number, because how many were dropped is not fixed
        // here. From then on each must follow the one before.
        if (previous >= 0) {
            ASSERT_EQ(number, previous + 1);
        }
        previous = number;
        at = end + 2;
    }
    EXPECT_EQ(previous, n - 1);

    // From another thread the append is done whole by the window thread.
    std::thread worker([] { appendMonitor("from a worker\r\n"); });
    // This thread owns the window, so it has to serve messages before it joins: with the join
    // first, a worker waiting for the window thread would never finish. The line end in front of
    // the text shows that it began on a line of its own.
    EXPECT_TRUE(pumpUntil([] { return contains(monitorText(), "\r\nfrom a worker\r\n"); }));
    worker.join();
}

TEST_F(StationUI, SaveSettingsCapturesTrimmedUpperCasedFields) {
    open();
    // Blanks and lower case on purpose: saving stores N0CALL-7. An empty path, set below, is
    // stored as DIRECT.
    setText(ctl(kMyCallEdit), "  n0call-7 ");
    setText(ctl(kDestEdit), " apqav");
    setText(ctl(kPathCombo), "");
    pick(main, kIdMode, ctl(kModeCombo), "APRS");
    command(main, kIdSaveSettings);
    Config cfg = station->config().current();
    EXPECT_EQ(cfg.MyCall, "N0CALL-7");
    EXPECT_EQ(cfg.Dest, "APQAV");
    EXPECT_EQ(cfg.Path, "DIRECT");
    EXPECT_EQ(cfg.Mode, "APRS");
    EXPECT_TRUE(endsWith(monitorText(), "Settings saved\r\n"));
    Result<std::string> file = readFile(configFile());
    ASSERT_TRUE(file.ok());
    // The line ends around the keys make sure that whole lines are matched and that the three keys
    // follow each other in this order.
    EXPECT_TRUE(contains(file.Value, "\r\nmy_call=N0CALL-7\r\ndest=APQAV\r\npath=DIRECT\r\n"));

    // A path that is not in the list is stored as typed.
    setText(ctl(kPathCombo), "q0abc-1,wide2-1");
    command(main, kIdSaveSettings);
    EXPECT_EQ(station->config().current().Path, "Q0ABC-1,WIDE2-1");
    EXPECT_EQ(text(kPathCombo), "Q0ABC-1,WIDE2-1");
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(StationUI, ASaveThatFailsSaysWhy) {
    open();
    // A folder where the file should be makes the save fail.
    ASSERT_TRUE(CreateDirectoryW(wstr(configFile()).c_str(), nullptr));
    command(main, kIdSaveSettings);
    // Removed before the first ASSERT, which could leave the test early. DeleteFileW does not
    // delete folders, so TearDown could not clear it away and later tests would fail to save.
    RemoveDirectoryW(wstr(configFile()).c_str());
    std::vector<Box> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Owner, main);
    EXPECT_EQ(shown[0].Caption, "QAV");
    EXPECT_EQ(shown[0].Style, 16u);
    EXPECT_TRUE(contains(shown[0].Text, "QAV_v1.0_BETA.cfg")) << shown[0].Text;
    EXPECT_FALSE(contains(monitorText(), "Settings saved"));
}

TEST_F(StationUI, ASaveThatFailsOnCloseIsLoggedAndTheWindowStillCloses) {
    open();
    ASSERT_TRUE(CreateDirectoryW(wstr(configFile()).c_str(), nullptr));
    // Taken after open(), so lines logged while the window started are not counted.
    LogMark mark;
    SendMessageW(main, WM_CLOSE, 0, 0);
    RemoveDirectoryW(wstr(configFile()).c_str());
    EXPECT_FALSE(IsWindow(main));
    MSG quit;
    // Looks for WM_QUIT alone and must come before the next pump, which would drop it.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    const std::string added = mark.added();
    EXPECT_TRUE(contains(added, " Settings not saved on close: ")) << added;
    EXPECT_TRUE(contains(added, "QAV_v1.0_BETA.cfg")) << added;
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(StationUI, ClearingTheMessageAndTheMonitor) {
    open();
    setText(ctl(kTxMessageEdit), "hello\r\nworld");
    // The button and, further down, the menu item have different ids but must both empty the
    // message. The text is set again in between so that the second has something to clear.
    command(main, kIdClear, BN_CLICKED, ctl(kClearButton));
    EXPECT_EQ(text(kTxMessageEdit), "");
    setText(ctl(kTxMessageEdit), "again");
    command(main, kIdClearTxMessage);
    EXPECT_EQ(text(kTxMessageEdit), "");
    command(main, kIdClearMonitor);
    EXPECT_EQ(monitorText(), "");
}

TEST_F(StationUI, ClosingSavesAndExitDoesNot) {
    open();
    // Typed but not saved. Closing the window must capture the field, in upper case, and write the
    // file, while EXIT in the second half must do neither.
    setText(ctl(kMyCallEdit), "q0zzz-9");
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    Result<std::string> file = readFile(configFile());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(contains(file.Value, "\r\nmy_call=Q0ZZZ-9\r\n"));
    EXPECT_FALSE(fileExists(joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav")));  // receive was idle

    removeFile(configFile());
    // The same station serves both halves, and closing has stored the call in its configuration.
    // Resetting it makes the last check mean that EXIT captured nothing, not even in memory.
    station->config().update([](Config& c) { c = defaultConfig(); });
    open();
    setText(ctl(kMyCallEdit), "q0zzz-9");
    command(main, kIdExit);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_FALSE(fileExists(configFile()));
    EXPECT_EQ(station->config().current().MyCall, "");
}

TEST_F(StationUI, PathHelpAndAbout) {
    open();
    command(main, kIdPathHelp, BN_CLICKED, ctl(kPathHelpButton));
    command(main, kIdPathReference);
    command(main, kIdAbout);
    std::vector<Box> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 3u);
    for (const Box& b : shown) {
        EXPECT_EQ(b.Owner, main);
        EXPECT_EQ(b.Style, 64u);
    }
    EXPECT_EQ(shown[0].Caption, "QAV - Path Help");
    // The PATH help button and the menu's reference item must show the same text, so the text
    // itself is checked only for the first.
    EXPECT_EQ(shown[1].Text, shown[0].Text);
    EXPECT_EQ(shown[0].Text.rfind("QAV PATH REFERENCE\r\n\r\nDIRECT - No digipeater. Best for local/direct testing.\r\n"
                                  "WIDE2-1 - One wide-area digipeater hop.\r\n",
                                  0),
              0u);
    EXPECT_TRUE(endsWith(shown[0].Text,
                         "presets.\r\n\r\nQAV v1.0 BETA supports WIDE1-1 fill-in and WIDE1/WIDE2 New-N paths with "
                         "Bell-202 digital carrier detect; radio squelch is not required."));
    EXPECT_EQ(shown[2].Caption, "About QAV");
    EXPECT_EQ(shown[2].Text.rfind("QAV v1.0 BETA\r\n1200 Baud Packet / APRS / Digipeater\r\n\r\n", 0), 0u);
    EXPECT_TRUE(endsWith(shown[2].Text, "\r\nKISS/TNC is reserved for a future version."));
}

// ---- Radio / Audio Setup --------------------------------------------------

class RadioSetup : public StationUI {
protected:
    // Opens the main window when the test has not done so, which lets a test set the configuration
    // first. The dialog is fetched anew on each call because a closed one never comes back under
    // its old handle.
    void openDialog() {
        if (main == nullptr) open();
        command(main, kIdRadioSetup);
        dialog = radioDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // Looked up on every use and not kept, since opening the dialog again creates new controls.
    // Once the dialog is closed the answer is null.
    HWND c(int key) { return radioControl(key); }
    // IsWindowVisible is true only if the parent windows are visible as well, so the dialog itself
    // must be showing.
    bool visible(int key) { return IsWindowVisible(c(key)) != FALSE; }
    void saveClose() { command(dialog, kIdRadioSave, BN_CLICKED, c(kIdRadioSave)); }

    // Keeps the handle after the dialog has closed, so that a test can check that the window is
    // gone.
    HWND dialog = nullptr;
};

TEST_F(RadioSetup, OpensOnceAndShowsTheConfiguration) {
    station->config().update([](Config& cfg) {
        // Neither this device nor the baud rate of 1200 is in its list. The dialog then shows a
        // default: the Windows device here, and 0 for the rate.
        cfg.AudioInput = "no longer plugged in";
        cfg.Keying = "EXTERNAL INTERFACE";
        cfg.ExtCOM = "COM3";
        cfg.ExtLine = "DTR";
        cfg.ExtInvert = true;
        cfg.RigModel = 3073;
        cfg.RigBaud = 1200;
        cfg.RXThreshold = 777;
    });
    openDialog();
    // A second command while the dialog is open must bring back the same window and not create
    // another.
    command(main, kIdRadioSetup);
    EXPECT_EQ(radioDialog(), dialog);
    expectTheOneDialog(dialog, main, kRadioTitle, 720, 515);

    EXPECT_EQ(comboText(c(kIdAudioInput)), "Windows Default / WAVE_MAPPER");
    EXPECT_EQ(comboText(c(kIdAudioOutput)), "Windows Default / WAVE_MAPPER");
    EXPECT_EQ(getText(c(kIdThreshold)), "777");
    EXPECT_EQ(comboText(c(kIdKeying)), "EXTERNAL INTERFACE");
    EXPECT_EQ(getText(c(kIdExtCOM)), "COM3");
    EXPECT_EQ(comboText(c(kIdExtLine)), "DTR");
    EXPECT_EQ(comboText(c(kIdPolarity)), "INVERTED");
    EXPECT_EQ(comboText(c(kIdRadio)), "Icom IC-7300");
    EXPECT_EQ(SendMessageW(c(kIdRadio), CB_GETCOUNT, 0, 0), 37);
    EXPECT_EQ(comboText(c(kIdRigBaud)), "0");  // 1200 is not offered
    EXPECT_TRUE(IsWindowEnabled(c(kIdStartRX)));
    EXPECT_FALSE(IsWindowEnabled(c(kIdStopRX)));
    EXPECT_TRUE(visible(kKeyKissNote));
    EXPECT_TRUE(visible(kIdPTTTest));
}

TEST_F(RadioSetup, LabelsHoldTheirTexts) {
    openDialog();
    EXPECT_EQ(checkLabelsHoldTheirTexts(dialog), 12);
}

TEST_F(RadioSetup, KeyingShowsItsOwnGroup) {
    openDialog();
    const int external[] = {kKeyExtCOMLabel, kIdExtCOM, kKeyLineLabel, kIdExtLine, kKeyPolarityLabel, kIdPolarity};
    const int hamlib[] = {kKeyRadioLabel, kIdRadio, kKeyCatCOMLabel, kIdRigCOM, kKeyBaudLabel, kIdRigBaud,
                          kKeyHamlibNote};
    // VOX comes first and last, so the groups are also seen to disappear again after each has been
    // shown.
    for (const char* keying : {"VOX", "EXTERNAL INTERFACE", "HAMLIB PTT", "RECEIVE ONLY", "VOX"}) {
        pick(dialog, kIdKeying, c(kIdKeying), keying);
        for (int key : external) EXPECT_EQ(visible(key), std::string(keying) == "EXTERNAL INTERFACE") << keying << key;
        for (int key : hamlib) EXPECT_EQ(visible(key), std::string(keying) == "HAMLIB PTT") << keying << key;
        EXPECT_TRUE(visible(kKeyKissNote));
        EXPECT_TRUE(visible(kIdPTTTest));
    }
}

TEST_F(RadioSetup, OnlyTheX6100SetsTheBaud) {
    openDialog();
    // Starts from a rate that is not the default, so that both leaving it alone and resetting it
    // can be seen. Row 2 keeps 19200, row 1 turns it into 0.
    comboSelectText(c(kIdRigBaud), "19200");
    pickRow(dialog, kIdRadio, c(kIdRadio), 2);  // Xiegu X6200
    EXPECT_EQ(comboText(c(kIdRigBaud)), "19200");
    pickRow(dialog, kIdRadio, c(kIdRadio), 1);  // Xiegu X6100
    EXPECT_EQ(comboText(c(kIdRigBaud)), "0");
}

TEST_F(RadioSetup, ARadioInNoRowIsKept) {
    station->config().update([](Config& cfg) {
        // A model that no row of the list has. The box shows no selection, and saving must keep
        // the model, its name and its rate, while the port typed as 7 is still stored as COM7.
        cfg.RigModel = 4242;
        cfg.RigName = "Homebrew rig";
        cfg.RigBaud = 9600;
    });
    openDialog();
    EXPECT_EQ(SendMessageW(c(kIdRadio), CB_GETCURSEL, 0, 0), CB_ERR);
    setText(c(kIdRigCOM), "7");
    saveClose();
    Config cfg = station->config().current();
    EXPECT_EQ(cfg.RigModel, 4242);
    EXPECT_EQ(cfg.RigName, "Homebrew rig");
    EXPECT_EQ(cfg.RigCOM, "COM7");
    EXPECT_EQ(cfg.RigBaud, 9600);
}

TEST_F(RadioSetup, SaveCloseStoresOnlyThresholdsInRange) {
    struct Case {
        const char* typed;
        int64_t stored;
    };
    // The order counts. The first pass stores 30000, the highest value shown to be accepted. The
    // second types one more, and the stored 30000 has to survive while the dialog closes as usual.
    for (const Case& t : {Case{"30000", 30000}, Case{"30001", 30000}}) {
        openDialog();
        setText(c(kIdThreshold), t.typed);
        saveClose();
        EXPECT_EQ(radioDialog(), nullptr) << t.typed;
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(station->config().current().RXThreshold, t.stored) << t.typed;
        Result<std::string> file = readFile(configFile());
        ASSERT_TRUE(file.ok());
        EXPECT_TRUE(contains(file.Value, format("\r\nrx_threshold=%lld\r\n", static_cast<long long>(t.stored))));
    }
}

TEST_F(RadioSetup, SaveCloseStoresTheDialogAndRefreshesSend) {
    openDialog();
    pick(dialog, kIdKeying, c(kIdKeying), "EXTERNAL INTERFACE");
    // A bare number with blanks around it is stored as COM5.
    setText(c(kIdExtCOM), " 5 ");
    comboSelectText(c(kIdExtLine), "RTS+DTR");
    comboSelectText(c(kIdPolarity), "INVERTED");
    // Picking this row also sets the rig's rate to 0, which is checked below after the save.
    pickRow(dialog, kIdRadio, c(kIdRadio), 1);
    EXPECT_FALSE(IsWindowEnabled(mainControl(kSendButton)));  // still receive only until captured
    saveClose();
    Config cfg = station->config().current();
    EXPECT_EQ(cfg.Keying, "EXTERNAL INTERFACE");
    EXPECT_EQ(cfg.ExtCOM, "COM5");
    EXPECT_EQ(cfg.ExtLine, "RTS+DTR");
    EXPECT_TRUE(cfg.ExtInvert);
    EXPECT_EQ(cfg.RigModel, 3087);
    EXPECT_EQ(cfg.RigName, "Xiegu X6100");
    EXPECT_EQ(cfg.RigBaud, 0);
    EXPECT_TRUE(IsWindowEnabled(mainControl(kSendButton)));
    Result<std::string> file = readFile(configFile());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(contains(file.Value, "\r\nkeying=EXTERNAL INTERFACE\r\next_com=COM5\r\n"));
}

TEST_F(RadioSetup, TheCloseBoxKeepsNothing) {
    openDialog();
    setText(c(kIdThreshold), "900");
    pick(dialog, kIdKeying, c(kIdKeying), "VOX");
    // Changes made in the dialog stay in its controls until they are captured, so closing it this
    // way leaves the threshold at 350, the keying at RECEIVE ONLY, and no file.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(radioDialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(radioControl(kIdThreshold), nullptr);
    EXPECT_EQ(station->config().current().RXThreshold, 350);
    EXPECT_EQ(station->config().current().Keying, "RECEIVE ONLY");
    EXPECT_FALSE(fileExists(configFile()));
    openDialog();  // and it opens again
    EXPECT_EQ(getText(c(kIdThreshold)), "350");
}

TEST_F(RadioSetup, TheDialogGoesWithItsOwner) {
    openDialog();
    command(main, kIdExit);
    // Windows destroys an owned window together with its owner. The station must also forget the
    // handle, so that radioDialog() answers null.
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(radioDialog(), nullptr);
}

TEST_F(RadioSetup, StartAndStopReceiveOnTheSoundCard) {
    // Differs from the listed device name only in case, and must still select it.
    station->config().update([](Config& cfg) { cfg.AudioInput = "WINDOWS DEFAULT / wave_mapper"; });
    openDialog();
    command(dialog, kIdStopRX, BN_CLICKED, c(kIdStopRX));  // idle: nothing to say
    EXPECT_FALSE(contains(monitorText(), "RX stopped"));
    EXPECT_EQ(text(kRXStatusLabel), "RX: IDLE");

    setText(c(kIdThreshold), "420");
    command(dialog, kIdStartRX, BN_CLICKED, c(kIdStartRX));
    ASSERT_TRUE(station->receiver().IsRunning()) << monitorText();
    // START RX takes the dialog's values into the running configuration, so receive uses 420, but
    // the file is not written.
    EXPECT_EQ(station->config().current().RXThreshold, 420);  // captured, not saved
    EXPECT_FALSE(fileExists(configFile()));
    EXPECT_TRUE(endsWith(monitorText(),
                         "Starting RX: Windows Default / WAVE_MAPPER threshold=420\r\n"
                         "RX RUNNING - live Bell-202 capture active\r\n"));
    EXPECT_EQ(text(kRXStatusLabel), "RX: RUNNING");
    EXPECT_FALSE(IsWindowEnabled(c(kIdStartRX)));
    EXPECT_TRUE(IsWindowEnabled(c(kIdStopRX)));

    // Again while running: stopped first, then started with the new values.
    setText(c(kIdThreshold), "600");
    command(dialog, kIdStartRX, BN_CLICKED, c(kIdStartRX));
    ASSERT_TRUE(station->receiver().IsRunning());
    EXPECT_TRUE(endsWith(monitorText(),
                         "RX stopped by operator\r\n"
                         "Starting RX: Windows Default / WAVE_MAPPER threshold=600\r\n"
                         "RX RUNNING - live Bell-202 capture active\r\n"));

    // Receive keeps running with the dialog closed, and shows in the
    // dialog opened again.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(station->receiver().IsRunning());
    openDialog();
    EXPECT_FALSE(IsWindowEnabled(c(kIdStartRX)));
    EXPECT_TRUE(IsWindowEnabled(c(kIdStopRX)));

    // The capture file is written only when the run has captured audio.
    ASSERT_TRUE(pumpUntil([this] { return station->receiver().snapshot().Capture > 0; }));
    command(dialog, kIdStopRX, BN_CLICKED, c(kIdStopRX));
    EXPECT_FALSE(station->receiver().IsRunning());
    EXPECT_TRUE(endsWith(monitorText(), "RX stopped by operator\r\n"));
    EXPECT_EQ(text(kRXStatusLabel), "RX: IDLE");
    EXPECT_TRUE(IsWindowEnabled(c(kIdStartRX)));
    EXPECT_FALSE(IsWindowEnabled(c(kIdStopRX)));
    EXPECT_TRUE(fileExists(joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav")));
    // The engine's own news arrives through the update queue.
    ASSERT_TRUE(pumpUntil([] { return text(kRXStatusLabel) == "RX: IDLE" && text(kCRCStatusLabel) == "CRC: --"; }));
    EXPECT_TRUE(shownBoxes().empty());
}

// ---- PTT test ----------------------------------------------------------------

class PTTTestButton : public RadioSetup {
protected:
    // Chooses the keying and presses the button. The click returns while the test itself goes on
    // in another thread, so callers wait for a box, a label or finished().
    void press(const char* keying) {
        pick(dialog, kIdKeying, c(kIdKeying), keying);
        command(dialog, kIdPTTTest, BN_CLICKED, c(kIdPTTTest));
    }
    // Waits for the test thread to give the transmitter back and the window
    // to show it.
    bool finished() {
        // Both conditions are needed. The claim is given up on the worker's side, and the label
        // changes only when this thread has served the news of it.
        return pumpUntil([this] { return !station->transmitter().busy() && text(kPTTStatusLabel) != "PTT: TEST"; }, 15000ms);
    }
};

TEST_F(PTTTestButton, VOXAndReceiveOnlyOnlyExplain) {
    openDialog();
    LogMark mark;
    press("VOX");
    // Each press is waited for on its own, so the boxes are recorded in the order of the presses
    // and can be checked by index.
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }));
    press("RECEIVE ONLY");
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 2; }));
    std::vector<Box> shown = shownBoxes();
    EXPECT_EQ(shown[0].Owner, main);
    EXPECT_EQ(shown[0].Caption, "PTT Test");
    EXPECT_EQ(shown[0].Text, "VOX does not issue a PTT command. Use a packet/audio test to exercise radio VOX.");
    EXPECT_EQ(shown[0].Style, 64u);
    EXPECT_EQ(shown[1].Text, "Receive Only blocks PTT.");
    EXPECT_EQ(shown[1].Style, 64u);
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: IDLE");
    EXPECT_EQ(mark.added(), "");
    EXPECT_EQ(station->config().current().Keying, "RECEIVE ONLY");  // the press captured the dialog
}

// Wine's serial ports are ptys, which refuse the RTS and DTR functions:
// the failure path for real.
TEST_F(PTTTestButton, AnInterfaceThatCannotKeyIsReported) {
    openDialog();
    setText(c(kIdExtCOM), "5");
    LogMark mark;
    press("EXTERNAL INTERFACE");
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }, 15000ms));
    ASSERT_TRUE(finished());
    Box box = shownBoxes()[0];
    EXPECT_EQ(box.Caption, "PTT Test");
    EXPECT_EQ(box.Style, 16u);
    // Only the start is fixed, because the rest is the system's own wording. The log must then
    // carry exactly the text the box showed.
    EXPECT_EQ(box.Text.rfind("SETRTS failed: ", 0), 0u) << box.Text;
    EXPECT_TRUE(contains(mark.added(), " PTT test failed: " + box.Text + "\r\n")) << mark.added();
    EXPECT_FALSE(contains(mark.added(), "SETTLE"));  // receive was idle
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: IDLE");
    EXPECT_EQ(station->config().current().ExtCOM, "COM5");
}

TEST_F(PTTTestButton, HamlibKeysAndReleasesWithReceivePausedAndResumed) {
    openDialog();
    command(dialog, kIdStartRX, BN_CLICKED, c(kIdStartRX));
    ASSERT_TRUE(station->receiver().IsRunning());
    // Picked in the dialog and not saved. The press captures the dialog's values, so the test uses
    // this radio and port.
    pickRow(dialog, kIdRadio, c(kIdRadio), 11);  // Icom IC-7300
    setText(c(kIdRigCOM), "COM5");
    LogMark mark;
    press("HAMLIB PTT");
    // While the test holds the transmitter SEND is off and the label says so.
    ASSERT_TRUE(pumpUntil([] { return text(kPTTStatusLabel) == "PTT: TEST"; }));
    EXPECT_FALSE(IsWindowEnabled(mainControl(kSendButton)));
    // A second press meanwhile is refused.
    command(dialog, kIdPTTTest, BN_CLICKED, c(kIdPTTTest));
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }));
    EXPECT_EQ(shownBoxes()[0].Text,
              "A transmission or another PTT test is in progress. Run the PTT test again when it has finished.");

    ASSERT_TRUE(finished());
    // A separate wait, since receive may come back only after the transmitter has been given up
    // and the label has changed.
    ASSERT_TRUE(pumpUntil([this] { return station->receiver().IsRunning(); }));
    const std::string log = mark.added();
    const size_t release = log.find(" PTT TEST RX RELEASE SETTLE 80ms\r\n");
    const size_t passed = log.find(" PTT test passed: HAMLIB PTT\r\n");
    const size_t resume = log.find(" PTT TEST RX RESUME SETTLE 120ms\r\n");
    // A missing line gives npos, the largest value there is, which could make the comparisons
    // below pass or fail for the wrong reason.
    ASSERT_NE(release, std::string::npos) << log;
    ASSERT_NE(passed, std::string::npos) << log;
    ASSERT_NE(resume, std::string::npos) << log;
    EXPECT_LT(release, passed);
    EXPECT_LT(passed, resume);
    EXPECT_EQ(shownBoxes().size(), 1u);  // none for the test itself
    EXPECT_EQ(text(kPTTStatusLabel), "PTT: IDLE");
    EXPECT_TRUE(IsWindowEnabled(mainControl(kSendButton)));
}

// ---- transmitting ------------------------------------------------------------

// The rigctld double beside the test program answers as told and records
// every command it is sent.
class Transmitting : public StationUI {
protected:
    void SetUp() override {
        StationUI::SetUp();
        recordPath = joinPath(exeDir(), "rigctld_double_record.txt");
        removeFile(recordPath);
        // A child process gets a copy of the environment when it is started, so the path has to be
        // set before the station launches the double.
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", wstr(recordPath).c_str());
        station->config().update([](Config& c) {
            c.Mode = "PACKET";
            c.MyCall = "N0TST";
            c.Dest = "APQAV";
            c.Path = "DIRECT";
            c.Keying = "HAMLIB PTT";
            c.RigModel = 3073;
            c.RigName = "Icom IC-7300";
            c.RigCOM = "COM5";
        });
    }
    void TearDown() override {
        // The station is shut down first, while the variables and the record are still in place
        // for a double that may be running.
        StationUI::TearDown();
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", nullptr);
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", nullptr);
        removeFile(recordPath);
    }
    // Tells the double how to act, through the environment it inherits. It must be called before
    // the rig is started, as a running double does not see the change.
    void behave(const char* words) { SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", wstr(words).c_str()); }
    // Collects the text after each mark up to the end of its line: "cmd=T 1" gives "T 1". If the
    // last line has no line end, substr takes what is left and the next search finds nothing.
    // Without a record the list is empty.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        Result<std::string> all = readFile(recordPath);
        size_t at = 0;
        while (all.ok() && (at = all.Value.find("cmd=", at)) != std::string::npos) {
            size_t end = all.Value.find('\n', at);
            out.push_back(all.Value.substr(at + 4, end - at - 4));
            at = end;
        }
        return out;
    }
    // The first process id in the record, or 0 when there is no record or no id in it. stoul stops
    // at the first character that is not a digit.
    DWORD daemonId() const {
        Result<std::string> all = readFile(recordPath);
        size_t at = all.ok() ? all.Value.find("pid=") : std::string::npos;
        return at == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(all.Value.substr(at + 4)));
    }
    static bool processGone(DWORD id) {
        // Asks only for the right to wait. An id that cannot be opened counts as gone, and one
        // that still runs gets five seconds to end.
        HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (h == nullptr) return true;
        const bool gone = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
        CloseHandle(h);
        return gone;
    }
    bool idleAgain() {
        return pumpUntil([this] { return !station->transmitter().busy() && text(kPTTStatusLabel) == "PTT: IDLE"; }, 20000ms);
    }

    std::string recordPath;
};

TEST_F(Transmitting, SendKeysTheRigAroundTheBurstAndEndsTheDaemon) {
    open();
    setText(ctl(kTxMessageEdit), " hello ");
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    // Checked without pumping: the click itself takes the transmitter and turns SEND off before it
    // returns.
    EXPECT_FALSE(IsWindowEnabled(ctl(kSendButton)));
    // A second SEND meanwhile does nothing.
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(idleAgain());
    ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "TX: AX.25 UI frame sent:  hello \r\n"); }));
    // One T 1 to key and one T 0 to release. A second pair would mean that the repeated click had
    // sent another burst.
    EXPECT_EQ(commands(), (std::vector<std::string>{"T 1", "T 0"}));
    EXPECT_TRUE(processGone(daemonId()));
    const std::string log = mark.added();
    std::vector<size_t> at;
    for (const char* stage : {" TX stage FRAME READY bytes=", " TX stage AUDIO OPEN", " TX stage HAMLIB START",
                              " TX stage RIG READY", " TX stage PTT ON", " TX stage AUDIO WRITE", " TX stage AUDIO DONE",
                              " TX stage PTT OFF", " TX complete mode=PACKET keying=HAMLIB PTT bytes=",
                              " TX cleanup HAMLIB CLOSED"}) {
        // Records where each stage first appears, in the order it should happen. If the positions
        // then rise, the stages ran in that order.
        at.push_back(log.find(stage));
        ASSERT_NE(at.back(), std::string::npos) << stage << "\n" << log;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_TRUE(IsWindowEnabled(ctl(kSendButton)));
}

TEST_F(Transmitting, AReleaseNeverConfirmedIsReportedAndTheDaemonStillEnds) {
    // Set before SEND, because the double is started during the transmission.
    behave("silent-release");
    open();
    setText(ctl(kTxMessageEdit), "unkey");
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }, 20000ms));
    ASSERT_TRUE(idleAgain());
    const Box box = shownBoxes()[0];
    EXPECT_EQ(box.Caption, "QAV PTT");
    EXPECT_EQ(box.Style, 16u);
    EXPECT_EQ(box.Text, "PTT OFF confirmation failed. Check the radio and manually unkey if necessary.\r\n\r\n"
                        "read tcp 127.0.0.1:4541: i/o timeout");
    EXPECT_TRUE(contains(monitorText(), "WARNING: PTT OFF confirmation failed - check radio PTT state.\r\n"));
    EXPECT_TRUE(contains(mark.added(), " PTT unkey failed: read tcp 127.0.0.1:4541: i/o timeout\r\n"));
    EXPECT_TRUE(contains(mark.added(), " TX cleanup HAMLIB CLOSED\r\n"));
    EXPECT_TRUE(processGone(daemonId()));
}

TEST_F(Transmitting, MonitorModeRefusesWithAWarningAndKeysNothing) {
    station->config().update([](Config& c) { c.Mode = "MONITOR"; });
    open();
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }));
    // Monitor mode's own label comes back once the transmitter is free.
    ASSERT_TRUE(pumpUntil([this] { return !station->transmitter().busy() && text(kPTTStatusLabel) == "PTT: RX ONLY"; }));
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV TX");
    EXPECT_EQ(shownBoxes()[0].Text, "Monitor mode is receive-only");
    EXPECT_EQ(shownBoxes()[0].Style, 48u);
    EXPECT_TRUE(contains(mark.added(), " TX blocked: Monitor mode is receive-only\r\n"));
    // No id means that no double left a record, so the refusal came before rigctld was started.
    EXPECT_EQ(daemonId(), 0u);
}

// A transmitter held keyed past the close's wait (here by the test itself)
// is released by the close through a connection of its own to rigctld.
TEST_F(Transmitting, ClosingReleasesATransmitterStillHeldAfterItsWait) {
    open();
    TransmitterClaim held = station->transmitter().take();
    ASSERT_TRUE(held.held());
    // The test keys the rig itself, outside any transmission of the station. startRig and key
    // answer with an error, so false means that it worked.
    std::unique_ptr<Keying> keying = station->keyer().begin(station->config().current());
    ASSERT_FALSE(keying->startRig());
    ASSERT_FALSE(keying->key());
    LogMark mark;
    // This call returns only after the close has waited out its 5 s and made its own release.
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    // Read before the test's own release below, so the T 0 can only have come from the close.
    EXPECT_EQ(commands(), (std::vector<std::string>{"T 1", "T 0"}));
    EXPECT_TRUE(contains(mark.added(), " Closing while the transmitter is still taken after 5s\r\n"));
    EXPECT_TRUE(contains(mark.added(), " PTT forced release through rigctld\r\n"));
    (void)keying->release();  // its own release after the forced one: the answer is not the point
    // The keying ends before the claim is given up, and both before TearDown, so the shutdown
    // finds the transmitter free and the daemon can end.
    keying.reset();
    held.release();
    EXPECT_TRUE(processGone(daemonId()));
}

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
        // Neither 3 hops nor 45 seconds is offered, so the lists show 1 and 10 sec. The empty
        // digipeater call falls back to the station's call.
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
    // An SSID has four bits and ends at 15, so 16 is refused. The dialog must stay open and the
    // configuration unchanged.
    setText(c(kIdDigiCall), "N0TST-16");
    saveClose();
    // No pumping is needed here: the refusal is reported while the click is being handled, on this
    // thread.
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

// ---- GPS, position and APRS / GPS Setup -----------------------------------------

class AprsSetup : public StationUI {
protected:
    void TearDown() override {
        // The reader is stopped first, so it no longer reads the port while the window and the
        // station are taken down.
        station->stopGPS();
        StationUI::TearDown();
    }
    void openDialog(int id = kIdAprsGpsSetup) {
        if (main == nullptr) open();
        command(main, id);
        dialog = aprsDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // Past the delayed start, which starts the reader itself.
    void openStarted() {
        // The idle line shows that the delayed start is over. Otherwise it could start the reader
        // in the middle of a test and mix with the settings being saved.
        open();
        ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "RX idle"); }, 4000ms));
    }
    HWND c(int id) { return aprsControl(id); }
    void saveClose() { command(dialog, kIdAprsSave, BN_CLICKED, c(kIdAprsSave)); }
    // Source, port and coordinates through the dialog, SAVE / CLOSE.
    void saveWith(const char* source, const char* port, const char* lat = "", const char* lon = "") {
        openDialog();
        comboSelectText(c(kIdPositionSource), source);
        setText(c(kIdGPSCOM), port);
        setText(c(kIdManualLat), lat);
        setText(c(kIdManualLon), lon);
        saveClose();
        ASSERT_EQ(aprsDialog(), nullptr) << source << " " << port;
    }
    // Gives the station a fix without a serial port. The time comes from the station's own clock,
    // so the fix counts as current.
    void fixNow(double lat, double lon) {
        GPSFix f;
        f.Valid = true;
        f.Lat = lat;
        f.Lon = lon;
        f.Seen = station->clock().now();
        station->gps().accept(f, false);
    }
    static bool labelsBecome(const std::string& gps, const std::string& pos) {
        // Both labels have to match at the same moment, so a passing state with only one of them
        // right does not count.
        return pumpUntil([&] { return text(kGPSStatusLabel) == gps && text(kPOSStatusLabel) == pos; }, 10000ms);
    }

    HWND dialog = nullptr;
};

// The far end of COM5's cable, where a GPS receiver would be.
bool sendToCOM5(const std::string& bytes) {
    // The variable names the other end of the pty pair by its Unix path, which Wine reaches
    // through drive Z:. If it is not set, the function answers false and the caller's ASSERT
    // fails.
    const char* peer = std::getenv("QAV_TEST_SERIAL_PEER");
    if (peer == nullptr) return false;
    WinHandle h(CreateFileW(wstr(std::string("Z:") + peer).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    // A short write counts as a failure, since the reader would then see a broken sentence.
    return h.valid() && WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

TEST_F(AprsSetup, OpensOnceFromTheButtonAndTheMenuWithTheConfiguration) {
    station->config().update([](Config& cfg) {
        cfg.PositionSource = "GPS + MANUAL BACKUP";
        cfg.ManualLat = "-33.8568";
        cfg.ManualLon = "151.2153";
        cfg.GPSCOM = "COM7";
        // Like the beacon mode below it, this is a value the list does not have. The dialog shows
        // 4800 and OFF in their place.
        cfg.GPSBaud = 1200;  // not offered
        cfg.BeaconMode = "SOMETIMES";
        cfg.FixedInterval = "15 min";
        cfg.APRSComment = " QAV1200 test ";
    });
    openDialog(kIdAprsSetup);
    command(main, kIdAprsGpsSetup);
    EXPECT_EQ(aprsDialog(), dialog);
    expectTheOneDialog(dialog, main, kAprsTitle, 575, 370);

    EXPECT_EQ(comboText(c(kIdPositionSource)), "GPS + MANUAL BACKUP");
    EXPECT_EQ(getText(c(kIdManualLat)), "-33.8568");
    EXPECT_EQ(getText(c(kIdManualLon)), "151.2153");
    EXPECT_EQ(getText(c(kIdGPSCOM)), "COM7");
    EXPECT_EQ(comboText(c(kIdGPSBaud)), "4800");
    EXPECT_EQ(comboText(c(kIdBeaconMode)), "OFF");
    EXPECT_EQ(comboText(c(kIdFixedInterval)), "15 min");
    EXPECT_TRUE(IsWindowEnabled(c(kIdFixedInterval)));
    EXPECT_EQ(getText(c(kIdAprsComment)), " QAV1200 test ");
    EXPECT_EQ(SendMessageW(c(kIdFixedInterval), CB_GETCOUNT, 0, 0), 7);

    EXPECT_EQ(checkLabelsHoldTheirTexts(dialog), 12);
}

TEST_F(AprsSetup, SaveCloseStoresTheFieldsAndShowsTheManualPosition) {
    openDialog();
    comboSelectText(c(kIdPositionSource), "MANUAL / FIXED");
    // Blanks around the coordinates are removed, but the comment further down keeps its own,
    // because they are part of what is sent.
    setText(c(kIdManualLat), "  39.5 ");
    setText(c(kIdManualLon), " -94.25");
    setText(c(kIdGPSCOM), "3");
    comboSelectText(c(kIdGPSBaud), "38400");
    comboSelectText(c(kIdBeaconMode), "FIXED INTERVAL");
    comboSelectText(c(kIdFixedInterval), "2 min");
    setText(c(kIdAprsComment), "  on the road ");
    saveClose();
    EXPECT_EQ(aprsDialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    const Config cfg = station->config().current();
    EXPECT_EQ(cfg.PositionSource, "MANUAL / FIXED");
    EXPECT_EQ(cfg.ManualLat, "39.5");
    EXPECT_EQ(cfg.ManualLon, "-94.25");
    EXPECT_EQ(cfg.GPSCOM, "COM3");
    EXPECT_EQ(cfg.GPSBaud, 38400);
    EXPECT_EQ(cfg.BeaconMode, "FIXED INTERVAL");
    EXPECT_EQ(cfg.FixedInterval, "2 min");
    EXPECT_EQ(cfg.APRSComment, "  on the road ");
    Result<std::string> file = readFile(configFile());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(contains(file.Value, "\r\nposition_source=MANUAL / FIXED\r\nmanual_lat=39.5\r\nmanual_lon=-94.25\r\n"
                                     "gps_com=COM3\r\ngps_baud=38400\r\nbeacon_mode=FIXED INTERVAL\r\n"
                                     "fixed_interval=2 min\r\naprs_comment=  on the road \r\n"));
    // The reader is not started for a manual position, however the port.
    EXPECT_TRUE(labelsBecome("GPS: OFF", "POS: 39.50000,-94.25000"));
    EXPECT_FALSE(station->gpsReader().running());
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(AprsSetup, CoordinatesThatAreNotPlainDecimalsInRangeAreRefused) {
    openDialog();
    struct Case {
        const char* lat;
        const char* lon;
    };
    // A latitude without a longitude is refused as a pair, although 45 alone is in range.
    for (const Case& t : {Case{"45", ""}}) {
        setText(c(kIdManualLat), t.lat);
        setText(c(kIdManualLon), t.lon);
        saveClose();
        EXPECT_EQ(aprsDialog(), dialog) << t.lat << " " << t.lon;
    }
    std::vector<Box> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    for (const Box& b : shown) {
        EXPECT_EQ(b.Caption, "QAV APRS");
        EXPECT_EQ(b.Text, "Manual coordinates must be decimal latitude -90..90 and longitude -180..180");
        EXPECT_EQ(b.Style, 48u);
    }
    EXPECT_EQ(station->config().current().ManualLat, "");
    EXPECT_FALSE(fileExists(configFile()));
    EXPECT_EQ(getText(c(kIdManualLat)), "45");  // the operator's text stays

    // The close box keeps nothing.
    setText(c(kIdManualLat), "12");
    setText(c(kIdManualLon), "34");
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(aprsDialog(), nullptr);
    EXPECT_EQ(aprsControl(kIdManualLat), nullptr);
    EXPECT_EQ(station->config().current().ManualLat, "");
}

TEST_F(AprsSetup, UseGPSAsManualNeedsACurrentFix) {
    station->config().update([](Config& cfg) { cfg.ManualLat = "1"; });
    openDialog();
    command(dialog, kIdUseGPSAsManual, BN_CLICKED, c(kIdUseGPSAsManual));
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV GPS");
    EXPECT_EQ(shownBoxes()[0].Text, "No current GPS fix is available.");
    EXPECT_EQ(shownBoxes()[0].Style, 48u);
    EXPECT_EQ(getText(c(kIdManualLat)), "1");

    fixNow(39.1234567, -94.5);
    command(dialog, kIdUseGPSAsManual, BN_CLICKED, c(kIdUseGPSAsManual));
    EXPECT_EQ(shownBoxes().size(), 1u);
    // Six decimals, rounded: 39.1234567 becomes 39.123457. The count of boxes is still 1, so the
    // second press did not complain.
    EXPECT_EQ(getText(c(kIdManualLat)), "39.123457");
    EXPECT_EQ(getText(c(kIdManualLon)), "-94.500000");
    EXPECT_EQ(station->config().current().ManualLat, "1");  // stored only by SAVE / CLOSE
}

// The real serial port under Wine: COM5 is one end of a pty pair, and the
// test writes what a receiver would at the other.
TEST_F(AprsSetup, TheLabelsFollowTheReaderAndItsSettings) {
    openStarted();
    saveWith("GPS", "5");
    // NO FIX means that the port is open and being read. Sentences sent before that might be lost.
    ASSERT_TRUE(labelsBecome("GPS: NO FIX", "POS: --,--")) << text(kGPSStatusLabel);
    ASSERT_TRUE(sendToCOM5("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                           "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
    // NMEA gives degrees and minutes in one number: 4807.038 is 48 + 7.038 / 60 = 48.11730, and
    // 01131.000 is 11 + 31 / 60 = 11.51667. The speed of 022.4 is in knots already.
    ASSERT_TRUE(labelsBecome("GPS: FIX", "POS: 48.11730,11.51667")) << text(kGPSStatusLabel);
    EXPECT_DOUBLE_EQ(station->currentGPS().SpeedKnots, 22.4);

    // The new port cannot be opened, and the fix from the old one must go with it: the position is
    // empty again.
    saveWith("GPS", "COM42");  // no such port
    EXPECT_TRUE(labelsBecome("GPS: PORT ERR", "POS: --,--")) << text(kGPSStatusLabel);
    EXPECT_FALSE(station->gpsReader().running());
    saveWith("GPS", "  ");
    EXPECT_TRUE(labelsBecome("GPS: NO PORT", "POS: --,--")) << text(kGPSStatusLabel);
    // With no port there can be no fix, so the position shown is the manual one, while the GPS
    // label still names the missing port.
    saveWith("GPS + MANUAL BACKUP", "", "-33.8568", "151.2153");
    EXPECT_TRUE(labelsBecome("GPS: NO PORT", "POS: -33.85680,151.21530")) << text(kGPSStatusLabel);
    saveWith("MANUAL / FIXED", "5", "-33.8568", "151.2153");
    EXPECT_TRUE(labelsBecome("GPS: OFF", "POS: -33.85680,151.21530")) << text(kGPSStatusLabel);
    EXPECT_FALSE(station->gpsReader().running());
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(AprsSetup, ClosingStopsTheReader) {
    openStarted();
    saveWith("GPS", "COM5");
    ASSERT_TRUE(labelsBecome("GPS: NO FIX", "POS: --,--"));
    ASSERT_TRUE(station->gpsReader().running());
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(station->gpsReader().running());
}

// A due beacon that the transmitter refuses shows nothing and is asked for
// again at every tick, but logged only once for as long as its reason
// stays the same.
TEST_F(AprsSetup, ARefusedBeaconIsOnlyLoggedOnceAndAskedForAgain) {
    // A beacon already on record would put off the next one, and the first tick below would then
    // not ask for any.
    ASSERT_FALSE(station->beacons().snapshot().LastBeacon.has_value()) << "a beacon was recorded before this test";
    station->config().update([](Config& cfg) {
        cfg.Mode = "APRS";
        cfg.MyCall = "N0TST";
        cfg.Keying = "VOX";
        // GPS is the source but no port is set and no fix is given, so there is no position to
        // send and the beacon has to be refused.
        cfg.PositionSource = "GPS";
        cfg.BeaconMode = "FIXED INTERVAL";
    });
    open();
    LogMark mark;
    // Counts in everything logged since the mark, so the numbers add up over the ticks and do not
    // start again at each one.
    auto count = [&](const std::string& line) {
        const std::string log = mark.added();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const std::string noPosition =
        " TX blocked: No valid APRS position is available. Open APRS SETUP and enter manual coordinates or establish "
        "a GPS fix\r\n";
    const std::string receiveOnly = " TX blocked: Receive Only blocks transmit\r\n";
    struct Tick {
        const char* keying;
        size_t noPositionLines, receiveOnlyLines;  // in the log after the tick
    };
    // The first tick logs the missing position and the next two stay silent. RECEIVE ONLY changes
    // the reason, which is logged once, and the last tick adds nothing: 1 and 1 at the end.
    for (const Tick& t : {Tick{"VOX", 1, 0}, Tick{"VOX", 1, 0}, Tick{"VOX", 1, 0}, Tick{"RECEIVE ONLY", 1, 1},
                          Tick{"RECEIVE ONLY", 1, 1}}) {
        station->config().update([&](Config& cfg) { cfg.Keying = t.keying; });
        // Sends the timer message directly, so a tick happens now and is handled before the call
        // returns.
        SendMessageW(main, WM_TIMER, TIMER_TICK, 0);
        // The beacon was asked for: its transmission holds the transmitter
        // until this thread answers the window's reads.
        EXPECT_TRUE(station->transmitter().busy()) << t.keying;
        ASSERT_TRUE(pumpUntil([this] { return !station->transmitter().busy(); })) << mark.added();
        // Gives a late log line or message box time to appear before the counts are checked.
        pumpUntil(nullptr, 200ms);
        EXPECT_EQ(count(noPosition), t.noPositionLines) << t.keying << "\n" << mark.added();
        EXPECT_EQ(count(receiveOnly), t.receiveOnlyLines) << t.keying << "\n" << mark.added();
    }
    EXPECT_TRUE(shownBoxes().empty());
    // A refused beacon is not recorded as sent, which is why it stays due and is asked for at the
    // next tick.
    EXPECT_FALSE(station->beacons().snapshot().LastBeacon.has_value());
}

}  // namespace
}  // namespace qav
