#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/util/clock.hpp"
#include "boot/util/screen.hpp"
#include "boot/util/speaker.hpp"
#include "boot/util/text.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

TEST(memory, running_out_halts) {
    EXPECT_THAT(halt_screen([](machine &) { (void) xmalloc(SIZE_MAX); }),
                FailsAssertion("BS->AllocatePool(EfiLoaderData, size, &p) == EFI_SUCCESS"));
    EXPECT_THAT(halt_screen([](machine &) { xnew<char16_t>(SIZE_MAX / 2 + 2); }),
                FailsAssertion("MUL_ASSIGN_SAFE(&size, n)"));
    EXPECT_THAT(halt_screen([](machine &) { xmalloc_pages(AllocateAnyPages, EfiLoaderData, SIZE_MAX, 0); }),
                FailsAssertion("BS->AllocatePages(type, memory_type, n_pages, &addr) == EFI_SUCCESS"));
}

TEST(memory, copies_and_fills_before_boot_services_are_known) {
    checked_machine m;
    BS = nullptr;
    char text[] = "abcd";
    memcpy(memset(text, 0x100 + 'x', 3), "12", 2);
    EXPECT_STREQ(text, "12xd");
}

TEST(text, paths_and_command_lines) {
    checked_machine m;
    EXPECT_EQ(text_of(xstr8_to_path("///EFI/\\Linux/")), u"\\EFI\\Linux\\");

    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"  quiet\t\nsplash\r", u"quiet  splash"},
        {u" \t ", u""},
        {u"\x7F\u00A0\x7F\u00A0", u"\u00A0 \u00A0"},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(text_of(cmdline_normalize_whitespace(xstrndup16(text).get())), expected);
}

TEST(text, replaces_a_string_only_when_it_differs) {
    checked_machine m;
    auto text = xstrndup16(u"abc");
    EXPECT_FALSE(free_and_xstrdup16(&text, u"abc"));
    EXPECT_TRUE(free_and_xstrdup16(&text, text.get() + 1));
    EXPECT_EQ(text_of(text), u"bc");
    EXPECT_TRUE(free_and_xstrdup16(&text, nullptr));
    EXPECT_FALSE(free_and_xstrdup16(&text, nullptr));
}

TEST(text, urls) {
    checked_machine m;
    EXPECT_EQ(text_of(url_replace_last_component(u"s://host/dir/old.efi?x=/1#f", u"new")),
              u"s://host/dir/new");
    EXPECT_EQ(text_of(url_replace_last_component(u"s://host/dir//", u"new")), u"s://host/new");
    for (const char16_t *url :
         {u"s://host", u"s://host/", u"s://host?a/b", u"s://?/a", u"host/a", u"://host/a"})
        EXPECT_FALSE(url_replace_last_component(url, u"new"));
}

TEST(screen, switches_a_legacy_console_after_a_pause) {
    checked_machine m;
    (void) log_error(EFI_SUCCESS, "message");
    EXPECT_EQ(console_control_set_mode(true), EFI_SUCCESS);
    m.install(&m.console.control);
    EXPECT_EQ(console_control_set_mode(false), EFI_SUCCESS);
    EXPECT_THAT(m.stalls, IsEmpty());

    m.fail("SetMode", EFI_DEVICE_ERROR, 1);
    EXPECT_EQ(console_control_set_mode(true), EFI_DEVICE_ERROR);
    EXPECT_THAT(m.stalls, ElementsAre(2'500'000));
    EXPECT_FALSE(m.console.mode.CursorVisible);
    EXPECT_EQ(console_control_set_mode(true), EFI_SUCCESS);
    EXPECT_EQ(m.console.screen_mode, EfiConsoleControlScreenGraphics);
}

TEST(screen, prints_at_a_place_and_leaves_the_attribute) {
    checked_machine m;
    print_at(3, 9, 0x1F, u"ab");
    EXPECT_EQ(std::tuple(m.console.mode.CursorColumn, m.console.mode.CursorRow, m.console.mode.Attribute),
              std::tuple(5, 9, 0x1F));
}

TEST(clock, finds_the_frequency_and_converts_without_overflow) {
    const struct {
        const char *vendor;
        cpuid_result ratio;
        uint64_t ticks, usec;
        size_t n_stalls;
    } cases[] = {
        {"GenuineIntel", {2, 160, 25'000'000}, 4'000'000'000, 2'000'000, 0},
        {"GenuineIntel", {2, 160, 0}, 4'000'000'000, 1'000'000, 0}, // from the base frequency
        {"GenuineIntel", {0, 160, 0}, 4'000'000'000, 4'000'000, 1},
        {"AuthenticAMD", {2, 160, 25'000'000}, 18'000'000'000'000'001'999U, 18'000'000'000'000'001, 1},
    };
    for (const auto &row : cases) {
        checked_machine m;
        m.cpu = {
            {{0, vendor_leaf(0x16, row.vendor)}, {0x15, row.ratio}, {0x16, {4000}}}, {}, row.ticks, 1000};
        EXPECT_EQ(tsc_clock_usec(), row.usec);
        tsc_clock_usec();
        EXPECT_EQ(m.stalls.size(), row.n_stalls);
    }
}

TEST(clock, is_zero_when_the_counter_stands_still_or_is_virtual) {
    for (bool is_virtual : {false, true}) {
        checked_machine m;
        m.cpu = {.tsc = 5000, .ticks_per_usec = is_virtual};
        if (is_virtual)
            make_virtual(&m.cpu);
        EXPECT_EQ(tsc_clock_usec(), 0U);
    }
}

TEST(speaker, beeps) {
    checked_machine m;
    m.cpu.port_value = 0x31;
    speaker_beep(2);
    EXPECT_EQ(m.cpu.port_writes, (std::vector<std::pair<int, int>>{{0x43, 0xB6},
                                                                   {0x42, 0x52},
                                                                   {0x42, 0x09},
                                                                   {0x61, 0x33},
                                                                   {0x61, 0x30},
                                                                   {0x61, 0x33},
                                                                   {0x61, 0x30}}));
    EXPECT_THAT(m.stalls, ElementsAre(100'000, 400'000, 100'000));
}

} // namespace fenrova
