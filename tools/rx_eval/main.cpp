// qav-rx-sets: writes the recordings of the receive evaluation (see
// evaluate.sh beside it) into a folder: every set, or those named.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rx_eval/eval_sets.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qav-rx-sets FOLDER [SET...]\n");
        return 2;
    }
    const std::vector<std::string> only(argv + 2, argv + argc);
    for (const qav::eval::EvalSet& set : qav::eval::evaluationSets()) {
        if (!only.empty() && std::find(only.begin(), only.end(), set.Name) == only.end()) continue;
        if (qav::Error err = qav::eval::writeSet(set, argv[1])) {
            std::fprintf(stderr, "qav-rx-sets: %s\n", err.message().c_str());
            return 1;
        }
        std::printf("%s %s %d\n", set.Name.c_str(), set.Class.c_str(), set.Frames);
    }
    return 0;
}
