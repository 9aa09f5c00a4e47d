#include "boot/console/input.hpp"
#include "boot/console/mode.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

uint64_t press(fake_keyboard &keyboard, const EFI_KEY_DATA &data) {
    keyboard.keys.push_back(data);
    uint64_t key = 0;
    EXPECT_EQ(console_key_read(&key, 0), EFI_SUCCESS);
    return key;
}

} // namespace

TEST(keys, carry_their_modifiers) {
    const std::pair<EFI_KEY_DATA, uint64_t> cases[] = {
        {{{0, u'A'}, {0x80000001}}, 0x00'0000'0041},
        {{{0x0B, 0}, {0x80000002}}, 0x03'000B'0000},
        {{{0, u'c'}, {0x80000165}}, 0xFC'0000'0063},
        {{{0, u'c'}, {0x00000004}}, 0x00'0000'0063},
    };
    checked_machine m;
    fake_keyboard &keyboard = m.add_keyboard(m.system_table.ConsoleInHandle);
    for (const auto &[data, expected] : cases)
        EXPECT_EQ(press(keyboard, data), expected);
}

TEST(keys, come_from_the_plain_console_when_the_extended_one_is_broken) {
    checked_machine m;
    m.add_keyboard(m.system_table.ConsoleInHandle).protocol.WaitForKeyEx = nullptr;
    EXPECT_EQ(press(m.input.keyboards.front(), {{1, u'c'}, {0x80000004}}), 0x1'0063U);
}

TEST(keys, a_second_keyboard_takes_over_once_it_is_used) {
    checked_machine m;
    fake_keyboard &first = m.add_keyboard(m.system_table.ConsoleInHandle), &second = m.add_keyboard();
    EXPECT_EQ(press(first, {{0, u'1'}}), u'1');
    EXPECT_EQ(press(second, {{0, u'2'}}), u'2');
    first.keys.push_back({{0, u'1'}});
    EXPECT_EQ(console_key_read(nullptr, 0), EFI_TIMEOUT);
}

TEST(keys, are_waited_for_in_slices) {
    checked_machine m;
    EXPECT_EQ(console_key_read(nullptr, 400'000'000), EFI_TIMEOUT);
    EXPECT_THAT(m.input.waited_usec, ElementsAre(150'000'000, 150'000'000, 100'000'000));
    EXPECT_EQ(m.calls["SetWatchdogTimer"], 6U);

    m.fail("WaitForEvent", EFI_DEVICE_ERROR, 9);
    EXPECT_EQ(console_key_read(nullptr, WAIT_FOREVER), EFI_DEVICE_ERROR);
    EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith("Error waiting for events: Device error")));
}

TEST(text_modes, are_tried_in_turn) {
    const struct {
        int64_t request;
        int current;
        std::set<size_t> refused;
        std::vector<size_t> asked;
        EFI_STATUS status;
    } cases[] = {
        {CONSOLE_MODE_KEEP, 1, {}, {}, EFI_SUCCESS},
        {CONSOLE_MODE_KEEP, -1, {}, {0}, EFI_SUCCESS},
        {CONSOLE_MODE_NEXT, 1, {}, {2}, EFI_SUCCESS},
        {CONSOLE_MODE_NEXT, 2, {}, {0}, EFI_SUCCESS},
        {CONSOLE_MODE_MAX, 0, {2}, {2, 0, 1}, EFI_SUCCESS},
        {2, 1, {2}, {2, 1, 0}, EFI_SUCCESS},
        {9, 1, {}, {9, 1, 0}, EFI_SUCCESS},
        {1, 2, {0, 1, 2}, {1, 2, 0, 2, 2, 0, 0, 2, 0}, EFI_UNSUPPORTED},
    };
    for (const auto &row : cases) {
        checked_machine m;
        m.console.mode.Mode = row.current;
        m.console.refused_modes = row.refused;
        EXPECT_EQ(console_set_mode(row.request), row.status);
        EXPECT_EQ(m.console.modes_asked, row.asked);
        EXPECT_EQ(m.calls["Reset"], row.status == EFI_SUCCESS ? 0U : 3U);
    }
}

TEST(text_modes, the_automatic_one_depends_on_the_screen) {
    const struct {
        uint32_t width, height;
        int n_modes, current, chosen;
    } cases[] = {
        {1920, 1080, 4, 0, 0}, {3840, 2160, 4, 0, 2}, {3840, 2160, 4, 3, 3},
        {3039, 1000, 4, 0, 0}, {3040, 1000, 4, 0, 2}, {0, 0, 2, 0, 1},
    };
    for (const auto &row : cases) {
        checked_machine m;
        m.console.mode.MaxMode = row.n_modes;
        m.console.mode.Mode = row.current;
        m.add_screen(1, 1);
        m.screen.info = {0, row.width, row.height};
        if (row.width == 0)
            m.screen.mode.Info = nullptr;

        EXPECT_EQ(console_set_mode(CONSOLE_MODE_AUTO), EFI_SUCCESS);
        EXPECT_THAT(m.console.modes_asked, ElementsAre(row.chosen));
    }
}

TEST(text_modes, a_console_that_tells_nothing) {
    checked_machine m;
    m.console.mode = {.MaxMode = 0, .Mode = 1};
    m.fail("QueryMode", EFI_UNSUPPORTED);
    EXPECT_EQ(console_set_mode(CONSOLE_MODE_KEEP), EFI_SUCCESS);
    EXPECT_EQ(console_set_mode(0), EFI_UNSUPPORTED);

    size_t columns = 0, rows = 0;
    console_query_mode(&columns, &rows);
    EXPECT_EQ(std::pair(columns, rows), std::pair(size_t{80}, size_t{50}));
}

} // namespace fenrova
