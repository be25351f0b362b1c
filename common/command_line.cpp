#include "common/command_line.h"

#include "common/format.h"

namespace qav {

std::string quoteWindowsArg(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them, so only then
        // are they doubled, and the quote itself escaped.
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows: double the trailing backslashes.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

Result<std::string> windowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoteWindowsArg(program);
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos)
            return Error::fail(format("argument %s holds a NUL byte", quote(arg).c_str()));
        line += ' ';
        line += quoteWindowsArg(arg);
    }
    return line;
}

}  // namespace qav
