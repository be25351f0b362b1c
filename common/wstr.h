#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary; text is UTF-8 everywhere else.
#include <string>

namespace qav {

std::wstring wstr(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

}  // namespace qav
