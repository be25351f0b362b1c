// Answers the message boxes of a program under test one after another, the
// way an operator clicks them, and records what each box said:
//
//   box_answerer LOG SECONDS ANSWER...
//
// ANSWER is yes, no or ok, one for each box expected, in order. For each
// box one line goes to LOG (UTF-8): its caption, its buttons ("yes/no" or
// "ok") and its text with CR LF written as "\n", separated by tabs.
// Exit status: 0 every box answered, 1 a box did not come within SECONDS,
// 2 bad usage, 3 a box lacked the button to press.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/wstr.h"
#include "tests/doubles/window_text_win.h"

namespace {

using qav::textOf;

struct Find {
    const std::set<HWND>* Done;
    HWND Box = nullptr;
};

BOOL CALLBACK findBox(HWND w, LPARAM param) {
    auto* find = reinterpret_cast<Find*>(param);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(w) && find->Done->count(w) == 0) {
        find->Box = w;
        return FALSE;
    }
    return TRUE;
}

// The box's message: its longest static text (the icon's static has none).
BOOL CALLBACK collectText(HWND w, LPARAM param) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring(cls) == L"Static") {
        std::wstring t = textOf(w);
        auto* best = reinterpret_cast<std::wstring*>(param);
        if (t.size() > best->size()) *best = t;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    FILE* log = _wfopen(argv[1], L"ab");
    if (log == nullptr) return 2;
    int seconds = _wtoi(argv[2]);
    std::set<HWND> done;
    for (int i = 3; i < argc; ++i) {
        std::wstring answer = argv[i];
        Find find{&done};
        for (int tick = 0; tick < seconds * 10 && find.Box == nullptr; ++tick) {
            EnumWindows(findBox, reinterpret_cast<LPARAM>(&find));
            if (find.Box == nullptr) Sleep(100);
        }
        if (find.Box == nullptr) {
            std::fprintf(log, "no box within %d s\n", seconds);
            std::fclose(log);
            return 1;
        }
        HWND box = find.Box;
        done.insert(box);
        Sleep(200);  // the box has filled in its controls
        std::wstring text;
        EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&text));
        std::string shown;
        for (char c : qav::narrow(text)) {
            if (c == '\r') continue;
            if (c == '\n') shown += "\\n";
            else shown += c;
        }
        bool yesNo = GetDlgItem(box, IDYES) != nullptr;
        std::fprintf(log, "%s\t%s\t%s\n", qav::narrow(textOf(box)).c_str(), yesNo ? "yes/no" : "ok", shown.c_str());
        std::fflush(log);
        int id = answer == L"yes" ? IDYES : answer == L"no" ? IDNO : IDOK;
        HWND button = GetDlgItem(box, id);
        if (button == nullptr) {
            std::fclose(log);
            return 3;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        for (int tick = 0; tick < 100 && IsWindow(box); ++tick) Sleep(50);
    }
    std::fclose(log);
    return 0;
}
