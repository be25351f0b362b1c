/*
 * Keeps the handler's address in the window's user data, where wndProc finds it for each message.
 */
#include "station/ui/win/window_handler_win.h"

namespace qav {

void setWindowHandler(HWND window, WindowHandler& handler) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handler));
}

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty result, unlike a result of 0, falls through to DefWindowProcW.
    if (auto* handler = reinterpret_cast<WindowHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        if (std::optional<LRESULT> result = handler->handle(window, message, wParam, lParam)) return *result;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qav
