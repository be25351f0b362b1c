#pragma once
// Windows command lines: a program receives exactly one argument for each
// text passed here, whatever blanks, quotes or backslashes the text holds,
// so text from the configuration can never add arguments of its own.

#include <string>
#include <vector>

#include "common/error.h"

namespace qav {

// One argument quoted by the rules CommandLineToArgvW and the C runtime
// parse by: bare when it has no blank, tab, line break or quote.
std::string quoteWindowsArg(const std::string& arg);

// The program path followed by its arguments, each quoted. An argument with
// a NUL byte cannot be passed at all (the command line would end there) and
// is refused.
Result<std::string> windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace qav
