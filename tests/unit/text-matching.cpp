#include "fundamental/text-matching.hpp"

#include "unit/fixture.hpp"

namespace fenrova {

TEST(text_matching, versions) {
    const std::vector<const char16_t *> oldest_first = {
        u"~",
        nullptr,
        u"ABC",
        u"ab",
        u"abc",
        u"1",
        u"1.a",
        u"1.0~rc1",
        u"1.0~rc2",
        u"1.0",
        u"1.0-1",
        u"1.0^1",
        u"1.0.1",
        u"1.2",
        u"1.9",
        u"1.10",
        u"1.99999999999999999999999",
        u"1_2",
    };
    for (size_t a = 0; a < oldest_first.size(); a++)
        for (size_t b = 0; b < oldest_first.size(); b++)
            EXPECT_EQ(version_compare(oldest_first[a], oldest_first[b]), order(a, b)) << a << " " << b;

    EXPECT_EQ(version_compare(u"1.01", u"+1.1_"), 0);
    EXPECT_EQ(version_compare(nullptr, u""), 0);
}

TEST(text_matching, patterns) {
    const std::tuple<const char16_t *, const char16_t *, bool> cases[] = {
        {u"", u"", true},
        {u"", u"a", false},
        {u"**", u"", true},
        {u"?", u"", false},
        {u"a?c", u"abc", true},
        {u"*.efi", u"a.efi.efi", true},
        {u"*.efi", u"a.EFI", false},
        {u"a*b*c", u"axxbyyc", true},
        {u"a*c", u"acb", false},
        {u"a\\*", u"a*", true},
        {u"a\\*", u"ab", false},
        {u"a\\", u"a\\", false},
        {u"[a-c]x", u"bx", true},
        {u"[z-a]", u"m", false},
        {u"[z-a]", u"z", true},
        {u"[z-a]", u"a", false},
        {u"[]-A]", u"]", true},
        {u"[]]", u"]", true},
        {u"[-a]", u"-", true},
        {u"[a-]", u"-", true},
        {u"[a-c-e]", u"-", true},
        {u"[a-c-e]", u"d", false},
        {u"[!a]", u"b", false},
        {u"[!a]", u"!", true},
        {u"[A-\\]]", u"\\", true},
        {u"[a", u"a", false},
        {u"[a-", u"a", false},
        {u"*[", u"a[", false},
        {u"*a*a*a*a*a*a*a*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         false},
    };
    for (auto [pattern, text, expected] : cases)
        EXPECT_EQ(efi_fnmatch(pattern, text), expected) << testing::PrintToString(text_of(pattern));
}

TEST(text_matching, booleans) {
    bool value = false;
    for (const char *word : {"1", "0", "yes", "no", "y", "n", "true", "false", "t", "f", "on", "off"}) {
        bool before = value;
        EXPECT_TRUE(parse_boolean(word, &value));
        EXPECT_NE(value, before) << word;
    }
    for (const char *word : {"", "Yes", "enable", "yes ", static_cast<const char *>(nullptr)})
        EXPECT_FALSE(parse_boolean(word, &value));
}

TEST(text_matching, key_value_lines) {
    char text[] = "  # a=comment\r\nkey=\"v\"\nbare\n\n\tk2 = x \rq=\"\nhalf=\"open\nmany==:v\nempty=";
    std::vector<std::string> found;
    size_t pos = 0;
    for (char *key = nullptr, *value = nullptr; line_get_key_value(text, "=:", &pos, &key, &value);)
        found.push_back(key + "|"s + value);
    EXPECT_THAT(found, ElementsAre("key|v", "k2 | x", "q|", "half|\"open", "many|v", "empty|"));
}

} // namespace fenrova
