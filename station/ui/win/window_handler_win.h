#pragma once
// The station's one window class serves the main window and every setup
// dialog. Its procedure hands each message to the handler of the window it
// is for, so each kind of window keeps its own message handling and a new
// dialog brings a handler of its own.

#include <windows.h>

#include <optional>

namespace qav {

class WindowHandler {
public:
    // The message's result when the handler dealt with it; nothing sends
    // it on to DefWindowProcW.
    virtual std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~WindowHandler() = default;
};

// From now on window's messages go to handler, which must outlive the
// window. Until then they get the default processing.
void setWindowHandler(HWND window, WindowHandler& handler);

// The class's window procedure.
LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qav
