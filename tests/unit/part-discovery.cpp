#include "boot/part-discovery.hpp"

#include "unit/fixture.hpp"

namespace fenrova {
namespace {

const gpt_partition DATA = {make_guid("0fc63daf-8483-4772-8e79-3d69d8477de4"),
                            make_guid("00000000-0000-0000-0000-000000000001"), 30, 39};
const gpt_partition BACKWARDS = {ESP.type, DATA.unique, 9, 8};
const bytes OTHER_DISK = path_node(1, 1, "\0\4"s);

// Looks for the ESP, the third entry, starting from the first partition of the disk.
EFI_STATUS search(const bytes &content, uint32_t block_size = 512,
                  const std::function<void(fake_disk &)> &damage = {}) {
    checked_machine m;
    fake_disk &disk = m.add_disk(OTHER_DISK + END_NODE, content, block_size);
    if (damage)
        damage(disk);
    EFI_HANDLE own = m.add_volume(OTHER_DISK + partition_node(1, DATA) + END_NODE).handle;
    EFI_HANDLE esp = m.add_volume(OTHER_DISK + partition_node(3, ESP) + END_NODE).handle, found = nullptr;

    owned_file root;
    auto status = partition_open(&ESP_TYPE_GUID, own, &found, &root);
    EXPECT_EQ(found, status == EFI_SUCCESS ? esp : nullptr);
    return status;
}

} // namespace

TEST(gpt, finds_the_partition_whatever_the_block_size) {
    for (uint32_t block_size : {512, 2048, 4096})
        EXPECT_EQ(search(gpt_disk({DATA, BACKWARDS, ESP}, block_size), block_size), EFI_SUCCESS);
    EXPECT_EQ(search(gpt_disk({DATA, BACKWARDS})), EFI_NOT_FOUND);
}

TEST(gpt, a_bad_header_ends_the_search_and_a_bad_array_leads_to_the_backup) {
    const bytes good = gpt_disk({DATA, BACKWARDS, ESP});
    auto with_field = [&](size_t offset, const bytes &value) {
        return gpt_sealed(patched(good, 512 + offset, value), 1);
    };
    const bytes bad_array = patched(good, 1024, "junk");

    const std::pair<bytes, EFI_STATUS> cases[] = {
        {patched(good, 512 + 40, "x"), EFI_NOT_FOUND},
        {with_field(0, "EFI part"), EFI_NOT_FOUND},
        {with_field(8, le(0x10001, 4)), EFI_NOT_FOUND},
        {with_field(12, le(91, 4)), EFI_NOT_FOUND},
        {with_field(12, le(513, 4)), EFI_NOT_FOUND},
        {with_field(24, le(2, 8)), EFI_NOT_FOUND},
        {with_field(80, le(1025, 4)), EFI_NOT_FOUND},
        {with_field(84, le(129, 4)), EFI_NOT_FOUND},
        {bad_array, EFI_SUCCESS},
        {with_field(84, le(0, 4)), EFI_SUCCESS},
        {with_field(84, le(0xFFFFFF80, 4)), EFI_SUCCESS},
        {patched(with_field(32, le(1000, 8)), 1024, "junk"), EFI_SUCCESS}, // then the last block is tried
        {patched(bad_array, 60 * 512, "junk"), EFI_NOT_FOUND},
    };
    for (size_t i = 0; const auto &[disk, expected] : cases)
        EXPECT_EQ(search(disk), expected) << i++;

    EXPECT_EQ(search(good, 512, [](fake_disk &disk) { disk.unreadable = {1}; }), EFI_SUCCESS);
    EXPECT_EQ(search(good, 512, [](fake_disk &disk) { disk.media.LogicalPartition = true; }), EFI_NOT_FOUND);
    EXPECT_EQ(search(good, 512, [](fake_disk &disk) { disk.media.MediaPresent = false; }), EFI_NOT_FOUND);
}

TEST(gpt, the_uuid_is_that_of_the_first_whole_gpt_node) {
    checked_machine m;
    bytes others = patched(partition_node(1, DATA), 41, "\1") + path_node(4, 1, "short");
    EXPECT_EQ(text_of(device_partition_uuid(
                  m.add_handle(others + partition_node(1, ESP) + partition_node(2, DATA) + END_NODE))),
              u"0123ABCD-4567-89EF-0A1B-2C3D4E5F6789");
    EXPECT_FALSE(device_partition_uuid(m.add_handle(others + END_NODE)));
}

} // namespace fenrova
