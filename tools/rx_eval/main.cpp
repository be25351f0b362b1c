// qav-rx-sets: writes the recordings of the receive evaluation (see
// evaluate.sh beside it) into a folder: every set, or those named. With
// --seed, the held-out sets of that run seed instead of the tuning sets.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/parse_number.h"
#include "tools/rx_eval/eval_sets.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<uint32_t> runSeed;
    if (args.size() >= 2 && args[0] == "--seed") {
        qav::Result<int64_t> seed = qav::parseInteger(args[1]);
        if (!seed.ok() || seed.Value < 0 || seed.Value > UINT32_MAX) {
            std::fprintf(stderr, "qav-rx-sets: --seed must be a whole number from 0 to %u\n", UINT32_MAX);
            return 2;
        }
        runSeed = static_cast<uint32_t>(seed.Value);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: qav-rx-sets [--seed N] FOLDER [SET...]\n");
        return 2;
    }
    const std::vector<std::string> only(args.begin() + 1, args.end());
    for (const qav::eval::EvalSet& set : qav::eval::evaluationSets()) {
        if (!only.empty() && std::find(only.begin(), only.end(), set.Name) == only.end()) continue;
        const uint32_t seed = runSeed ? qav::eval::heldOutSeed(set, *runSeed) : qav::eval::tuningSeed(set);
        if (qav::Error err = qav::eval::writeSet(set, seed, args[0])) {
            std::fprintf(stderr, "qav-rx-sets: %s\n", err.message().c_str());
            return 1;
        }
        std::printf("%s %s %d\n", set.Name.c_str(), set.Class.c_str(), set.Frames);
    }
    return 0;
}
