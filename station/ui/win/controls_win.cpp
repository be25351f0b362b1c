#include "station/ui/win/controls_win.h"

#include <atomic>
#include <vector>

#include "common/box_style.h"
#include "common/case_fold.h"
#include "common/wstr.h"

namespace qav {

namespace {

std::atomic<BoxPresenter> presenter{nullptr};
std::atomic<QuestionPresenter> questionPresenter{nullptr};

std::string lbText(HWND combo, LRESULT index) {
    LRESULT n = sendMsg(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == CB_ERR || n < 0) return std::string();
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1, L'\0');
    if (sendMsg(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data())) == CB_ERR)
        return std::string();
    return narrow(std::wstring(buf.data()));
}

}  // namespace

HINSTANCE instanceHandle() {
    static const HINSTANCE instance = GetModuleHandleW(nullptr);
    return instance;
}

HFONT guiFont() {
    static const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return font;
}

void setText(HWND window, const std::string& text) {
    if (window == nullptr) return;
    SetWindowTextW(window, wstr(text).c_str());
}

std::string getText(HWND window) {
    if (window == nullptr) return std::string();
    int n = GetWindowTextLengthW(window);
    if (n < 0) n = 0;
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(window, buf.data(), n + 1);
    return narrow(std::wstring(buf.data()));
}

void comboAdd(HWND combo, const std::string& text) {
    sendMsg(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wstr(text).c_str()));
}

void comboSelectText(HWND combo, const std::string& text) {
    LRESULT count = sendMsg(combo, CB_GETCOUNT, 0, 0);
    if (count == CB_ERR || count <= 0) return;
    for (LRESULT i = 0; i < count; ++i) {
        if (sendMsg(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) == CB_ERR) continue;
        if (equalFold(lbText(combo, i), text)) {
            sendMsg(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    sendMsg(combo, CB_SETCURSEL, 0, 0);
}

std::string comboText(HWND combo) {
    LRESULT index = sendMsg(combo, CB_GETCURSEL, 0, 0);
    if (combo == nullptr || index == CB_ERR || index < 0) return getText(combo);
    LRESULT n = sendMsg(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == CB_ERR || n < 0) return getText(combo);
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1, L'\0');
    if (sendMsg(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data())) == CB_ERR)
        return getText(combo);
    return narrow(std::wstring(buf.data()));
}

LRESULT sendMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) return 0;
    return SendMessageW(window, message, wParam, lParam);
}

void moveCtl(HWND control, int x, int y, int width, int height) {
    if (control == nullptr) return;
    MoveWindow(control, x, y, width, height, TRUE);
}

HWND control(const wchar_t* className, const std::string& text, DWORD style, int x, int y, int width, int height,
             HWND parent, int id) {
    HWND h = CreateWindowExW(0, className, wstr(text).c_str(), style, x, y, width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instanceHandle(), nullptr);
    if (h != nullptr && guiFont() != nullptr) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont()), TRUE);
    return h;
}

HWND label(const std::string& text, int x, int y, int width, int height, HWND parent) {
    return control(L"STATIC", text, kStyleLabel, x, y, width, height, parent, 0);
}

HWND edit(const std::string& text, DWORD style, int x, int y, int width, int height, HWND parent, int id) {
    return control(L"EDIT", text, style, x, y, width, height, parent, id);
}

HWND button(const std::string& text, int x, int y, int width, int height, HWND parent, int id) {
    return control(L"BUTTON", text, kStyleButton, x, y, width, height, parent, id);
}

HWND checkBox(const std::string& text, bool checked, int x, int y, int width, int height, HWND parent, int id) {
    HWND box = control(L"BUTTON", text, kStyleCheckBox, x, y, width, height, parent, id);
    setChecked(box, checked);
    return box;
}

bool isChecked(HWND box) { return sendMsg(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void setChecked(HWND box, bool checked) { sendMsg(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

HWND combo(DWORD style, int x, int y, int width, int height, HWND parent, int id) {
    return control(L"COMBOBOX", "", style, x, y, width, height, parent, id);
}

HWND pickList(const std::vector<std::string>& items, int x, int y, int width, int height, HWND parent, int id) {
    HWND box = combo(kStylePickList, x, y, width, height, parent, id);
    for (const std::string& item : items) comboAdd(box, item);
    return box;
}

HWND pickList(const std::vector<std::string>& items, const std::string& selected, int x, int y, int width, int height,
              HWND parent, int id) {
    HWND box = pickList(items, x, y, width, height, parent, id);
    comboSelectText(box, selected);
    return box;
}

void ownedBox(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    if (BoxPresenter p = presenter.load()) {
        p(owner, caption, text, style);
        return;
    }
    MessageBoxW(owner, wstr(text).c_str(), wstr(caption).c_str(), style);
}

void setBoxPresenter(BoxPresenter p) { presenter.store(p); }

bool askedYes(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    if (QuestionPresenter p = questionPresenter.load()) return p(owner, caption, text, style) == kAnswerYes;
    return MessageBoxW(owner, wstr(text).c_str(), wstr(caption).c_str(), style) == IDYES;
}

void setQuestionPresenter(QuestionPresenter p) { questionPresenter.store(p); }

void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace qav
