// Everything that parses outside bytes, as functions of one input.
#pragma once

#include "firmware/machine.hpp"

namespace fenrova {

struct fuzz_target {
    std::string name;
    bool (*accepts)(machine &, const bytes &input); // whether the input got through to the end
    std::vector<bytes> seeds;
};

const std::vector<fuzz_target> &fuzz_targets();

enum class fuzz_outcome {
    ACCEPTED,
    REFUSED,
    OUT_OF_MEMORY,
};

// On a fresh machine. Aborts on a leak, and on any halt but that for memory.
fuzz_outcome run_fuzz_target(const fuzz_target &target, const bytes &input);

} // namespace fenrova
