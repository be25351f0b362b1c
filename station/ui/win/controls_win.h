#pragma once
// The control helpers every window of the station uses. Each accepts a
// null window and then does nothing (or returns the empty text), so that a
// control whose creation failed costs its feature and nothing else.

#include <windows.h>

#include <string>
#include <vector>

namespace qav {

// Win32 styles of the station's controls.
constexpr DWORD kStyleLabel = 0x50000000;         // child, visible, left-aligned text
constexpr DWORD kStyleButton = 0x50010000;        // + tab stop: push button
constexpr DWORD kStylePickList = 0x50010003;      // drop-down list, pick only
constexpr DWORD kStyleFreeCombo = 0x50012042;     // drop-down with an upper-casing text field
constexpr DWORD kStyleUpperEdit = 0x50810088;     // one line, border, upper-casing
constexpr DWORD kStyleEdit = 0x50810080;          // one line, border
constexpr DWORD kStyleMessageEdit = 0x50A11044;   // multi-line, Enter starts a line
constexpr DWORD kStyleMonitorEdit = 0x50A10844;   // multi-line, read-only, scrolling
constexpr DWORD kStyleCheckBox = 0x50010003;      // + tab stop: check box that ticks itself

void setText(HWND window, const std::string& text);
std::string getText(HWND window);

void comboAdd(HWND combo, const std::string& text);
// Selects the first item equal to text ignoring case (Unicode simple case
// folding); the first item when none is; an empty list stays unselected.
void comboSelectText(HWND combo, const std::string& text);
// The selected item's text; without a selection the combo box's own text.
std::string comboText(HWND combo);

LRESULT sendMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void moveCtl(HWND control, int x, int y, int width, int height);

// CreateWindowExW of a child control with the GUI font; null on failure.
HWND control(const wchar_t* className, const std::string& text, DWORD style, int x, int y, int width, int height,
             HWND parent, int id);
HWND label(const std::string& text, int x, int y, int width, int height, HWND parent);
HWND edit(const std::string& text, DWORD style, int x, int y, int width, int height, HWND parent, int id);
HWND button(const std::string& text, int x, int y, int width, int height, HWND parent, int id);
HWND checkBox(const std::string& text, bool checked, int x, int y, int width, int height, HWND parent, int id);
bool isChecked(HWND box);
void setChecked(HWND box, bool checked);
HWND combo(DWORD style, int x, int y, int width, int height, HWND parent, int id);
// A pick-only drop-down list holding items in their order; the second form
// then selects selected as comboSelectText does.
HWND pickList(const std::vector<std::string>& items, int x, int y, int width, int height, HWND parent, int id);
HWND pickList(const std::vector<std::string>& items, const std::string& selected, int x, int y, int width, int height,
              HWND parent, int id);

// The program's module and the stock GUI font given to every control.
HINSTANCE instanceHandle();
HFONT guiFont();

// Dispatches the messages waiting for the calling thread: for a window
// thread that waits on a worker which may be waiting for the window.
void pumpMessages();

// A message box owned by owner (null for none), on the calling thread;
// the answer is not used.
void ownedBox(HWND owner, const std::string& caption, const std::string& text, unsigned style);

// Tests see boxes instead of waiting for someone to close them.
using BoxPresenter = void (*)(HWND owner, const std::string& caption, const std::string& text, unsigned style);
void setBoxPresenter(BoxPresenter presenter);

// A Yes / No box owned by owner, on the calling thread: whether the answer
// was Yes. Tests answer through a presenter of their own.
bool askedYes(HWND owner, const std::string& caption, const std::string& text, unsigned style);
using QuestionPresenter = int (*)(HWND owner, const std::string& caption, const std::string& text, unsigned style);
void setQuestionPresenter(QuestionPresenter presenter);

}  // namespace qav
