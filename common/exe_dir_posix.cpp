/*
 * Reads the running program's location from the Linux /proc/self/exe link and cuts it at the last
 * slash to get the folder; a failed read travels on as an empty path and ends as ".".
 */
#include "common/exe_dir.h"

#include <unistd.h>

#include <vector>

namespace qav {

std::string exePath() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    // readlink writes no terminating zero, so the length it returned bounds the string.
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string exeDir() {
    std::string path = exePath();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace qav
