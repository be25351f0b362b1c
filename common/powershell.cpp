/*
 * Prepares text and arguments for running PowerShell; the script goes last because -Command takes
 * everything after it.
 */
#include "common/powershell.h"

namespace qav {

// Doubles each single quote, as a single-quoted PowerShell literal needs: it's becomes it''s. The
// surrounding quotes are left to the caller.
std::string psQuote(const std::string& value) {
    std::string out;
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::vector<std::string> powershellArgs(const std::string& script) {
    return {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script};
}

}  // namespace qav
