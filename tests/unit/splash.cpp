#include "boot/splash/draw.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

using colours = std::vector<uint32_t>;

EFI_STATUS draw(machine &m, const bytes &file) {
    return graphics_splash(m.keep(file).start, file.size());
}

// As 0xRRGGBB, top row first.
colours screen_of(const machine &m) {
    colours pixels;
    for (auto pixel : m.screen.pixels)
        pixels.push_back(le_at(bytes_of(pixel), 0, 3));
    return pixels;
}

} // namespace

TEST(splash, is_centred_on_a_cleared_screen) {
    checked_machine m;
    m.add_screen(5, 4);
    m.install(&m.console.control);
    EXPECT_EQ(draw(m, bmp_file(2, 24, {le(1, 3) + le(2, 3), le(3, 3) + le(0xFF0004, 3)})), EFI_SUCCESS);
    EXPECT_EQ(screen_of(m), (colours{0, 0, 0, 0, 0, 0, 3, 0xFF0004, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.console.screen_mode, EfiConsoleControlScreenGraphics);
}

TEST(splash, decodes_every_depth) {
    const bytes palette = le(0x112233, 4) + le(0x445566, 4);
    constexpr uint32_t A = 0x112233, B = 0x445566, GREY = 0xC0C0C0;
    const std::pair<bytes, colours> cases[] = {
        {bmp_file(10, 1, {"\xA0\x40"}, palette), {B, A, B, A, A, A, A, A, A, B}},
        {bmp_file(3, 4, {"\x10\x1F"}, palette), {B, A, B}},
        {bmp_file(3, 8, {"\x01\x02\x03"}, palette),
         {B, 0x030201, GREY}}, // into the pixels, then past the file
        {bmp_file(2, 16, {le(0x7FFF, 2) + le(0x0400, 2)}), {0xF7F7F7, 0x070000}},
        {bmp_file(1, 16, {le(0xFFFF, 2)}, "", {0xF800, 0x07E0, 0x001F}), {0xF7FBF7}},
        {bmp_file(1, 32, {le(0x00FF8001, 4)}), {0xFE7F00}},
        {bmp_file(3, 32, {le(0x00FFFFFF, 4) + le(0xFF0000FF, 4) + le(0x80000000, 4)}, "",
                  {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
         {0xBFBFBF, 0xFE0000, 0x5F5F5F}},
        {bmp_file(1, 32, {le(UINT32_MAX, 4)}, "", {0, UINT32_MAX, 0x3FF}), {0}}, // no usable scale
    };
    for (const auto &[file, expected] : cases) {
        checked_machine m;
        m.system_table.FirmwareVendor = u"APPLE";
        m.add_screen(expected.size(), 1);
        EXPECT_EQ(draw(m, file), EFI_SUCCESS);
        EXPECT_EQ(screen_of(m), expected);
    }
}

TEST(splash, shows_what_image_tools_write) {
    // The masked depths lose a little to the scaling and the blending.
    const std::pair<const char *, uint32_t> cases[] = {
        {"1.bmp", 0xFFFFFF},  {"4.bmp", 0xFFFFFF},  {"8.bmp", 0xFFFFFF},
        {"16.bmp", 0xF7FBF7}, {"24.bmp", 0xFFFFFF}, {"32.bmp", 0xFEFEFE},
    };
    for (auto [name, white] : cases) {
        checked_machine m;
        m.add_screen(3, 2);
        EXPECT_EQ(draw(m, read_host_file(TESTS_DIR "/unit/pictures/"s + name)), EFI_SUCCESS) << name;

        colours expected = {white & 0xFF0000, white & 0x00FF00, white & 0x0000FF, white, 0, white};
        if (name == "1.bmp"s)
            expected = {0, white, 0, white, 0, white};
        EXPECT_EQ(screen_of(m), expected) << name;
    }
}

TEST(splash, a_bad_picture_leaves_the_screen_alone) {
    const bytes good = bmp_file(1, 24, {"abc"}), gapped = bmp_file(1, 24, {"abc"}, zeros(12));
    const bytes masked = bmp_file(1, 32, {"abcd"}, "", {0xFF0000, 0xFF00, 0xFF});
    const std::pair<bytes, EFI_STATUS> cases[] = {
        {good.substr(0, 53), EFI_INVALID_PARAMETER},
        {patched(good, 0, "BA"), EFI_INVALID_PARAMETER},
        {good + "x", EFI_INVALID_PARAMETER},
        {patched(good, 10, le(59, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 10, le(50, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 14, le(UINT32_MAX, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 22, le(2, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 22, le(-1, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 18, le(-1, 8)), EFI_INVALID_PARAMETER},
        {patched(gapped, 46, le(0, 4)), EFI_INVALID_PARAMETER},
        {patched(masked, 14, le(40, 4)), EFI_INVALID_PARAMETER}, // the masks now follow the header
        {patched(gapped, 46, le(0x40000003, 4)), EFI_INVALID_PARAMETER},
        {patched(good, 14, le(12, 4)), EFI_UNSUPPORTED},
        {patched(good, 28, le(2, 2)), EFI_UNSUPPORTED},
        {patched(good, 30, le(3, 4)), EFI_UNSUPPORTED},
    };
    checked_machine m;
    EXPECT_EQ(draw(m, "junk"), EFI_NOT_FOUND);
    m.add_screen(1, 1);
    for (size_t i = 0; const auto &[file, expected] : cases)
        EXPECT_EQ(draw(m, file), expected) << i++;
    EXPECT_EQ(m.calls["Blt"], 0U);
    EXPECT_EQ(draw(m, gapped), EFI_SUCCESS);

    m.screen.mode.Info = nullptr;
    EXPECT_EQ(draw(m, good), EFI_DEVICE_ERROR);
}

} // namespace fenrova
