#include "boot/efi-log.hpp"

#include "boot/util/screen.hpp"
#include "boot/util/stack-guard.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

TEST(log, writes_a_coloured_line_of_its_own_and_returns_the_status) {
    checked_machine m;
    print_with_status(EFI_SUCCESS, "half a line");
    EXPECT_EQ(log_internal(EFI_NOT_FOUND, EFI_YELLOW, "%s: %m", "a"), EFI_NOT_FOUND);
    EXPECT_EQ(log_error(EFI_SUCCESS, "b"), EFI_SUCCESS);
    int line = __LINE__ - 1;

    EXPECT_EQ(m.console.output, "half a line\r\na: Not found\r\ntests/unit/efi-log.cpp:" +
                                    std::to_string(line) + "@TestBody: b\r\n");
    EXPECT_EQ(m.console.attributes[m.console.output.find("a: ")], 0x0E);
    EXPECT_EQ(m.console.attributes[m.console.output.find("tests/")], 0x0C);
    EXPECT_EQ(m.console.mode.Attribute, 0x07);
}

TEST(log, pauses_for_up_to_four_messages) {
    checked_machine m;
    for (int n_messages : {1, 0, 7, 0}) {
        for (int i = 0; i < n_messages; i++)
            (void) log_error(EFI_SUCCESS, "message");
        log_pause();
    }
    EXPECT_THAT(m.stalls, ElementsAre(2'500'000, 10'000'000));
}

TEST(log, halts_say_why) {
    EXPECT_THAT(
        halt_screen([](machine &) { efi_assert("x > 0", "a.cpp", 7, "f"); }),
        testing::MatchesRegex(
            "src/boot/efi-log.cpp:[0-9]+@efi_assert: fenrova-boot: Assertion 'x > 0' failed at a.cpp:7@f, halting.\r\n"));
    EXPECT_EQ(halt_screen([](machine &) { halt_unknown_error(); }), "fenrova-boot: Unknown error, halting.");

    // The report of this one is too long to be formatted without the memory that has run out.
    EXPECT_EQ(halt_screen([](machine &m) {
                  m.memory.limit = 0;
                  (void) xmalloc(1);
              }),
              "fenrova-boot: Nested assertion failure, halting.");
}

TEST(stack_guard, comes_from_the_generator_or_else_varies_with_the_load_address) {
    checked_machine m;
    uint64_t built_in = __stack_chk_guard;
    stack_guard_init();
    EXPECT_NE(__stack_chk_guard, built_in);

    m.add_rng();
    stack_guard_init();
    EXPECT_EQ(__stack_chk_guard, 0x5252525252525252U);
}

} // namespace fenrova
