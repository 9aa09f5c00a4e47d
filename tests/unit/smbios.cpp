#include "boot/smbios.hpp"

#include "unit/fixture.hpp"

namespace fenrova {

TEST(smbios, damaged_tables_give_nothing_rather_than_garbage) {
    const bytes oem = smbios_oem_strings({"k=v"}), bare = smbios_structure(3, "xx", {}),
                named = smbios_structure(4, "", {"a", "b"});
    const std::pair<bytes, const char *> cases[] = {
        {bare + named + oem, "v"},
        {smbios_structure(127, "", {}) + oem, nullptr},
        {smbios_structure(11, "", {}) + oem, nullptr},        // the first of a type decides
        {smbios_structure(11, "\1k", {"=longer"}), "longer"}, // read from the standard length on
        {named.substr(0, named.size() - 1), nullptr},
        {oem.substr(0, oem.size() - 2), nullptr},
        {patched(oem, 1, "\xFF"), nullptr},
        {zeros(3), nullptr},
        {zeros(64), nullptr},
    };
    for (const auto &[table, expected] : cases) {
        checked_machine m;
        m.set_smbios(table);
        EXPECT_STREQ(smbios_find_oem_string("k=", nullptr), expected);
    }
}

TEST(smbios, finds_one_oem_string_after_another) {
    checked_machine m;
    m.set_smbios(smbios_oem_strings({"not k=", "k=quiet", "k=debug"}) + smbios_oem_strings({"k=later"}));
    const char *first = smbios_find_oem_string("k=", nullptr), *second = smbios_find_oem_string("k=", first);
    EXPECT_STREQ(first, "quiet");
    EXPECT_STREQ(second, "debug");
    EXPECT_EQ(smbios_find_oem_string("k=", second), nullptr);
}

TEST(smbios, falls_back_to_the_32_bit_entry_point) {
    checked_machine m;
    bytes table = smbios_oem_strings({"k=old"});
    auto low = xmalloc_pages(AllocateMaxAddress, EfiLoaderData, 1, UINT32_MAX);
    memcpy(low.data(), table.data(), table.size());
    m.set_table(SMBIOS_TABLE_GUID,
                m.keep("_SM_\0\x1F"s + zeros(16) + le(table.size(), 2) + le(low.addr, 4) + zeros(3)).start);

    m.set_smbios(smbios_oem_strings({"k=new"}));
    EXPECT_STREQ(smbios_find_oem_string("k=", nullptr), "new");
    m.set_table(SMBIOS3_TABLE_GUID, m.keep("_SM3_\0\x18"s + zeros(5) + le(99, 4) + zeros(8)).start);
    EXPECT_EQ(smbios_find_oem_string("k=", nullptr), nullptr);
    m.set_table(SMBIOS3_TABLE_GUID, m.keep("_SM3_\0\x19"s + zeros(17)).start);
    EXPECT_STREQ(smbios_find_oem_string("k=", nullptr), "old");
}

TEST(smbios, reads_the_identity_once) {
    checked_machine m;
    m.set_smbios(smbios_structure(1, "\0\2"s + zeros(19) + "\3\1", {"A", "B"}) +
                 smbios_structure(2, "\1\1", {"short"}));
    smbios_raw_info info = {};
    smbios_raw_info_get_cached(&info);
    m.set_smbios(smbios_identity());
    smbios_raw_info_get_cached(&info);

    EXPECT_STREQ(info.system_product_name, "B");
    EXPECT_STREQ(info.system_family, "A");
    EXPECT_FALSE(info.system_manufacturer || info.system_sku_number || info.board_product ||
                 info.board_manufacturer);
}

} // namespace fenrova
