#include "setup_kit/archive_path.h"

namespace qav {

namespace {

bool onlyDotsAndBlanks(std::string_view step) { return step.find_first_not_of(". ") == std::string_view::npos; }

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
        if (onlyDotsAndBlanks(step)) return std::nullopt;
        steps.emplace_back(step);
    }
    return steps;
}

}  // namespace qav
