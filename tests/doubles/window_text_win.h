#pragma once
// The text of a window in another process, for the programs that steer a
// program under test or answer its boxes.

#include <windows.h>

#include <string>

namespace qav {

// WM_GETTEXT is carried across to the other process, where GetWindowTextW
// would only see a control's creation text; a window that hangs is given
// up after 5 s, and its text is then empty.
std::wstring textOf(HWND w);

}  // namespace qav
