#include "boot/device-path-util.hpp"

#include "unit/fixture.hpp"

namespace fenrova {
namespace {

bytes whole(const pool_ptr<EFI_DEVICE_PATH> &path) {
    return bytes_at(path.get(), device_path_size(path.get()));
}

const bytes ENDLESS_NODE = from_hex("01010000");

} // namespace

TEST(device_paths, are_built_for_files_and_urls) {
    checked_machine m;
    EFI_HANDLE disk = m.add_handle(DISK_NODE + END_NODE);
    pool_ptr<EFI_DEVICE_PATH> path;
    ASSERT_EQ(make_file_device_path(disk, u"/a", &path), EFI_SUCCESS);
    EXPECT_EQ(whole(path), DISK_NODE + from_hex("04040a002f0061000000") + END_NODE);
    ASSERT_EQ(make_url_device_path(u"x:y", &path), EFI_SUCCESS);
    EXPECT_EQ(whole(path), from_hex("03180700") + "x:y" + END_NODE);

    EXPECT_EQ(make_url_device_path(u"\u00E9", &path), EFI_INVALID_PARAMETER);
    EXPECT_EQ(make_file_device_path(disk, std::u16string(32765, u'a').c_str(), &path), EFI_INVALID_PARAMETER);
    EXPECT_EQ(make_file_device_path(m.add_handle(), u"a", &path), EFI_UNSUPPORTED);
}

TEST(device_paths, are_rendered_without_the_firmwares_help) {
    checked_machine m;
    const std::pair<bytes, const char16_t *> cases[] = {
        {file_node(u"\\EFI") + file_node(u"Linux"), u"\\EFI\\Linux"},
        {path_node(2, 1, from_hex("d041030a00")) + file_node(u"odd") + path_node(1, 1),
         u"Path(2,1,d041030a00)\\odd/Path(1,1)"},
        {path_node(4, 4, "a\0"s) + path_node(0x7F, 1), u"a\\,"},
        {file_node(u"a") + ENDLESS_NODE + file_node(u"b"), u"a"},
        {"", nullptr},
    };
    for (const auto &[nodes, expected] : cases) {
        pool_ptr<char16_t> text;
        EXPECT_EQ(device_path_to_str(m.keep_path(nodes + END_NODE), &text), EFI_SUCCESS);
        EXPECT_EQ(text_of(text), text_of(expected));
    }
}

TEST(device_paths, are_edited_and_compared) {
    checked_machine m;
    const auto *disk = m.keep_path(DISK_NODE + END_NODE),
               *file = m.keep_path(DISK_NODE + file_node(u"a") + END_NODE);
    EXPECT_EQ(whole(device_path_replace_node(disk, nullptr, file)), DISK_NODE + DISK_NODE + END_NODE);
    EXPECT_EQ(whole(device_path_replace_node(file, file, nullptr)), END_NODE);
    EXPECT_EQ(whole(device_path_dup(m.keep_path(DISK_NODE + ENDLESS_NODE))), DISK_NODE + END_NODE);

    EXPECT_TRUE(device_path_has_prefix(file, disk));
    EXPECT_TRUE(device_path_has_prefix(nullptr, nullptr));
    EXPECT_FALSE(device_path_has_prefix(disk, file));
    EXPECT_FALSE(device_path_has_prefix(file, m.keep_path(DISK_NODE + file_node(u"b") + END_NODE)));
}

} // namespace fenrova
