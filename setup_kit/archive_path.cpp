#include "setup_kit/archive_path.h"

namespace qav {

namespace {

bool onlyDotsAndBlanks(std::string_view step) { return step.find_first_not_of(". ") == std::string_view::npos; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device, not a file, for these names in any folder and
// with any extension ("nul.txt", "COM1.dll"), and ignores trailing dots and
// blanks before it looks: a step so named would write to the console, a
// serial port (perhaps the one that keys the radio) or nowhere.
bool namesADevice(std::string_view step) {
    std::string_view base = step.substr(0, step.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string name;
    for (char c : base) name += upper(c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name == device) return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '0' && name[3] <= '9';
}

}  // namespace

std::optional<std::vector<std::string>> archivePathSteps(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return std::nullopt;
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string_view::npos) stop = name.size();
        std::string_view step = name.substr(start, stop - start);
        start = stop + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (steps.empty()) return std::nullopt;
            steps.pop_back();
            continue;
        }
        if (onlyDotsAndBlanks(step) || namesADevice(step)) return std::nullopt;
        steps.emplace_back(step);
    }
    return steps;
}

}  // namespace qav
