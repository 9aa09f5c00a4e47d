#include "boot/util/directory.hpp"
#include "fundamental/string-util-fundamental.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

TEST(files, are_read_with_a_zero_tail) {
    checked_machine m;
    m.esp.add(u"five", "12345").read_max = 2;
    m.esp.add(u"empty");

    const std::tuple<const char16_t *, size_t, size_t, bytes, size_t> cases[] = {
        {u"empty", 0, 0, "", 2},    {u"five", 0, 0, "12345", 3}, {u"five", 2, 6, "345", 2},
        {u"five", 1, 0, "2345", 3}, {u"five", 1, 2, "23", 2},
    };
    for (const auto &[name, offset, size, data, tail] : cases) {
        pool_buffer read;
        ASSERT_EQ(file_read(m.open_root().get(), name, offset, size, &read), EFI_SUCCESS);
        EXPECT_EQ(bytes_at(read.data.get(), read.size + tail), data + zeros(tail));
    }
}

TEST(files, are_read_in_chunks_and_within_limits) {
    checked_machine m;
    m.esp.add(u"large", bytes((2 << 20) + 1, 'x'));
    m.esp.add(u"huge").claimed_size = 0x400000001;
    auto root = m.open_root();

    pool_buffer read;
    EXPECT_EQ(file_read(root.get(), u"huge", 0, 0, &read), EFI_BAD_BUFFER_SIZE);
    m.fail("Read", EFI_DEVICE_ERROR, 3);
    EXPECT_EQ(file_read(root.get(), u"large", 0, 0, &read), EFI_DEVICE_ERROR);
    EXPECT_FALSE(read.data);
    EXPECT_EQ(file_read(root.get(), u"large", 0, 0, &read), EFI_SUCCESS);
    EXPECT_EQ(m.calls["Read"], 6U);
}

TEST(directories, list_usable_files_in_order) {
    checked_machine m;
    std::u16string longest = std::u16string(251, u'n') + u".raw",
                   oversized = std::u16string(400, u'o') + u".raw";
    for (const auto &name : {u"b.raw"s, oversized, u".hidden.raw"s, u"dir.raw\\x.raw"s, u"a.no.raw"s,
                             u"\u00E9.raw"s, u"n" + longest, longest, u"Z.RAW"s, u"/../../up.raw"s, u"raw"s})
        m.esp.add(u"d\\" + name);
    std::vector<std::u16string> expected = {u"Z.RAW", u"b.raw", longest};
    for (char16_t c = u'z'; c > u'a'; c--) {
        m.esp.add(u"d\\z"s + c + u".raw");
        expected.insert(expected.begin() + 3, u"z"s + c + u".raw");
    }

    owned_file dir;
    EXPECT_EQ(open_directory(m.open_root().get(), u"\\none", &dir), EFI_NOT_FOUND);
    EXPECT_EQ(open_directory(m.open_root().get(), (u"\\d\\" + oversized).c_str(), &dir), EFI_LOAD_ERROR);
    ASSERT_EQ(open_directory(m.open_root().get(), u"\\d", &dir), EFI_SUCCESS);

    name_list names;
    auto by_code_unit = [](const char16_t *a, const char16_t *b) { return strncmp16(a, b); };
    ASSERT_EQ(list_files(dir.get(), u".raw", u".no.raw", by_code_unit, &names), EFI_SUCCESS);
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.end()), expected);
}

TEST(directories, sorting_is_stable) {
    const char *fruit[] = {"apple", "banana", "avocado", "apricot"};
    sort_pointer_array(fruit, 4, +[](const char *a, const char *b) { return *a - *b; });
    EXPECT_THAT(std::vector<std::string>(fruit, fruit + 4),
                ElementsAre("apple", "avocado", "apricot", "banana"));
}

TEST(directories, an_images_own_is_named_without_the_boot_counter) {
    checked_machine m;
    const std::pair<bytes, const char16_t *> cases[] = {
        {file_node(u"\\a+3-1.efi"), u"\\a.efi.extra.d"},
        {file_node(u"\\a+3"), u"\\a.extra.d"},
        {file_node(u"\\a+3-.efi"), u"\\a+3-.efi.extra.d"},
        {file_node(u"\\a+3+1.efi"), u"\\a+3+1.efi.extra.d"},
        {file_node(u"\\a+b\\c+3.efi"), u"\\a+b\\c+3.efi.extra.d"},
        {file_node(u"/EFI/") + file_node(u"Linux//a.efi"), u"\\EFI\\Linux\\a.efi.extra.d"},
        {DISK_NODE + file_node(u"a.efi"), nullptr},
        {"", nullptr},
    };
    for (const auto &[nodes, expected] : cases)
        EXPECT_EQ(text_of(extra_dir_from_file_path(m.keep_path(nodes + END_NODE))), text_of(expected));
}

} // namespace fenrova
