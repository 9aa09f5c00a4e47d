// The libFuzzer entry for every target. FUZZ_TARGET names one, and the last argument is its corpus folder,
// which gets the seeds. Without FUZZ_TARGET, the names are listed.

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "fuzz/targets.hpp"

namespace {

const fenrova::fuzz_target *chosen;

} // namespace

extern "C" int LLVMFuzzerInitialize(const int *argc, char ***argv) {
    const char *name = std::getenv("FUZZ_TARGET");
    for (const auto &target : fenrova::fuzz_targets()) {
        if (!name)
            std::cout << target.name << "\n";
        else if (target.name == name)
            chosen = &target;
    }
    if (!chosen)
        std::exit(name ? EXIT_FAILURE : EXIT_SUCCESS);

    for (size_t i = 0; i < chosen->seeds.size(); i++)
        std::ofstream(std::string((*argv)[*argc - 1]) + "/seed-" + std::to_string(i)) << chosen->seeds[i];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fenrova::run_fuzz_target(*chosen, fenrova::bytes_at(data, size));
    return 0;
}
