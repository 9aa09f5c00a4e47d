#include "boot/efi-string/convert.hpp"
#include "boot/efi-string/format.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

template <typename... Args>
std::u16string formatted(const char *format, Args... args) {
    return text_of(format_with_status(EFI_NOT_FOUND, format, args...));
}

} // namespace

TEST(format, numbers) {
    checked_machine m;
    const std::tuple<const char *, int64_t, const char16_t *> cases[] = {
        {"%d", 0, u"0"},
        {"%.d", 0, u"0"},
        {"[%5.0d]", 0, u"[]"},
        {"%.3i", -5, u"-005"},
        {"%#x", 0, u"0x0"},
        {"%#d", 10, u"0X10"},
        {"%#X", 255, u"0XFF"},
        {"%+u", 5, u"+5"},
        {"% x", 255, u" ff"},
        {"%+d", -5, u"-5"},
        {"%-05d", 42, u"00042"},
        {"%-5d", 42, u"42   "},
        {"%5d", 42, u"   42"},
        {"%05d", -42, u"-0042"},
        {"%08.3d", 5, u"00000005"},
        {"%hhu", 300, u"300"},
        {"%u", -1, u"4294967295"},
        {"%d", INT32_MIN, u"-2147483648"},
        {"%x", 0x123456789, u"23456789"},
        {"%zx", 0x123456789, u"123456789"},
        {"%lu", -1, u"18446744073709551615"},
        {"%lld", INT64_MIN, u"-9223372036854775808"},
        {"%3c", 0x1263A, u"  \u263A"},
    };
    for (auto [format, value, expected] : cases)
        EXPECT_EQ(formatted(format, value), expected) << format;
}

TEST(format, text_and_pointers) {
    checked_machine m;
    const char *no_text = nullptr;
    EXPECT_EQ(formatted("%.3s|%8s|%.3s|%-3s|", "abcdef", no_text, no_text, "a"), u"abc|  (null)|(nu|a  |");
    EXPECT_EQ(formatted("%ls %.1zs %lls %ls", u"\u20AC", u"ab", "c", static_cast<const char16_t *>(nullptr)),
              u"\u20AC a c (null)");
    EXPECT_EQ(formatted("%*d|%.*s|%.*s", -5, 42, -1, "all", 1, "one"), u"42   |all|o");
    EXPECT_EQ(formatted("%5%|%s|a\nb", "\xE9\n"), u"    %|\uFFE9\n|a\r\nb");
    EXPECT_EQ(formatted("%.9p %.2p", pointer_to(0xABC), pointer_to(0)), u"0xabc (null)");
}

TEST(format, statuses) {
    checked_machine m;
    const std::pair<uint64_t, const char16_t *> cases[] = {
        {0, u"Success"},
        {7, u"Reset required"},
        {8, u"0x8"},
        {EFI_ERROR_BIT, u"Error"},
        {EFI_ERROR_BIT | 26, u"Security violation"},
        {EFI_ERROR_BIT | 35, u"HTTP error"},
        {EFI_ERROR_BIT | 36, u"0x8000000000000024"},
    };
    for (auto [status, expected] : cases)
        EXPECT_EQ(text_of(format_with_status(static_cast<EFI_STATUS>(status), "%.2m")), expected);
}

TEST(format, takes_memory_only_beyond_127_units) {
    checked_machine m;
    print_with_status(EFI_SUCCESS, "%127s", "");
    EXPECT_EQ(m.memory.peak, 0U);
    print_with_status(EFI_SUCCESS, "%128s", "");
    EXPECT_EQ(m.memory.peak, 512U);
    EXPECT_EQ(formatted("a%200sb%600d", "", 1),
              u"a" + std::u16string(200, u' ') + u"b" + std::u16string(599, u' ') + u"1");
}

TEST(format, halts_rather_than_guess) {
    for (const char *format : {"%", "%f", "%o", "%2147483648d", "%.99999999999999999999d"})
        EXPECT_THAT(halt_screen([&](machine &) { print_with_status(EFI_SUCCESS, format, 1); }),
                    FailsAssertion("Code should not be reached"));
    for (const char *format : {"%ls", "%s%s"})
        EXPECT_THAT(halt_screen([&](machine &) { print_with_status(EFI_SUCCESS, format, "narrow"); }),
                    HasSubstr("@take_argument"));
}

TEST(convert, utf8) {
    checked_machine m;
    const std::pair<bytes, const char16_t *> cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80!\xED\xA0\x80!", u"!!"}, // beyond one unit, and a surrogate
        {"\xC3"
         "AB",
         u"B"},              // a broken sequence takes its whole length
        {"\xE2\0AB"s, u"B"}, // even over a NUL
        {"\x80\xFE\xFF"
         "A",
         u"A"},
        {"a\xE2\x82", u"a"},
        {"\xFC\x80\x80\x80\x81\x81", u"A"}, // overlong
        {"a\0b"s, u"a"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(text_of(xstrn8_to_16(static_cast<const char *>(m.keep(input).start), input.size())),
                  expected);
}

TEST(convert, copies) {
    checked_machine m;
    EXPECT_STREQ(xstrndup8("hello", 3).get(), "hel");
    EXPECT_FALSE(xstrndup16(nullptr));
    EXPECT_STREQ(xstrn16_to_ascii(u"ab\u00E9", 2).get(), "ab");
    EXPECT_FALSE(xstrn16_to_ascii(u"ab\u00E9"));
    EXPECT_EQ(text_of(hexdump("\x00\xFF\x1A", 3)), u"00ff1a");
    EXPECT_EQ(text_of(hexdump(nullptr, 0)), u"");
}

} // namespace fenrova
