#include "fundamental/string-util-fundamental.hpp"

#include "unit/fixture.hpp"

namespace fenrova {

TEST(strings, ordering) {
    EXPECT_EQ(strncmp8("\xE9", "a"), -1);
    EXPECT_EQ(strncmp16(u"\u00E9", u"a"), 1);
    EXPECT_EQ(memcmp("\0\xE9", "\0a", 2), 1);
    EXPECT_EQ(strncmp16(nullptr, nullptr), 0);
    EXPECT_EQ(strncmp16(nullptr, u"a", 0), -1);
    EXPECT_EQ(strncmp16(u"abc", u"abd", 2), 0);
    EXPECT_EQ(strncmp16(u"ab", u"abc", 5), -1);
    EXPECT_EQ(strncasecmp8("ABC", "abc"), 0);
    EXPECT_EQ(strncasecmp16(u"_", u"A"), -1);
}

TEST(strings, searching) {
    const char16_t *name = u"file.EFI";
    EXPECT_EQ(endswith(name, u".efi"), nullptr);
    EXPECT_EQ(endswith_no_case(name, u".efi"), name + 4);
    EXPECT_EQ(endswith(name, u""), name + 8);
    EXPECT_EQ(endswith(name, u"a file.EFI"), nullptr);
    EXPECT_EQ(startswith(name, u"FILE"), nullptr);
    EXPECT_EQ(startswith_no_case(name, u"FILE"), name + 4);
    EXPECT_EQ(startswith8(nullptr, ""), nullptr);
    EXPECT_EQ(strchr16(name, u'\0'), name + 8);
    EXPECT_EQ(strchr8("abc", 'd'), nullptr);
    EXPECT_EQ(memchr(name, 0x100 + 'i', 8), name + 1);
    EXPECT_EQ(strspn16(name, u"lif"), 3U);
    EXPECT_EQ(strcspn16(name, u""), 8U);
}

TEST(strings, editing) {
    char narrow[8] = "old";
    char16_t wide[8];
    EXPECT_STREQ(strcpy8(narrow, nullptr), "");
    EXPECT_STREQ(strtolower8(strcpy8(narrow, "@AZ[")), "@az[");
    EXPECT_EQ(text_of(strtolower16(strcpy16(wide, u"\u00C9Z"))), u"\u00C9z");
}

TEST(strings, numbers) {
    uint64_t value = 0;
    EXPECT_TRUE(parse_number16(u"18446744073709551615", &value, nullptr));
    for (const char16_t *text : {u"18446744073709551616", u"99999999999999999999", u"12a", u"", u"-1", u" 1"})
        EXPECT_FALSE(parse_number16(text, &value, nullptr));
    EXPECT_EQ(value, UINT64_MAX);

    const char *tail = nullptr;
    EXPECT_TRUE(parse_number8("012a", &value, &tail));
    EXPECT_EQ(value, 12U);
    EXPECT_STREQ(tail, "a");
}

} // namespace fenrova
