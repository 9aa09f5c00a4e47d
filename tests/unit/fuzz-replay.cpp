#include <filesystem>

#include "fuzz/targets.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

TEST(fuzz_replay, seeds_reach_the_deep_code) {
    for (const fuzz_target &target : fuzz_targets())
        for (const bytes &seed : target.seeds)
            EXPECT_EQ(run_fuzz_target(target, seed), fuzz_outcome::ACCEPTED) << target.name;
}

// A finding is a file in tests/fuzz/findings/TARGET/. It fails by aborting, as it did under the fuzzer.
TEST(fuzz_replay, truncated_seeds_and_past_findings_are_survived) {
    for (const fuzz_target &target : fuzz_targets()) {
        std::vector<bytes> inputs;
        for (const bytes &seed : target.seeds)
            for (size_t length = 0; length < seed.size(); length += 1 + length / 16)
                inputs.push_back(seed.substr(0, length));

        std::error_code none_yet;
        for (const auto &entry :
             std::filesystem::directory_iterator(TESTS_DIR "/fuzz/findings/" + target.name, none_yet))
            inputs.push_back(read_host_file(entry.path()));

        size_t n_refused = 0;
        for (const bytes &input : inputs)
            n_refused += run_fuzz_target(target, input) != fuzz_outcome::ACCEPTED;
        EXPECT_GT(n_refused, 0U) << target.name;
    }
}

} // namespace fenrova
