#include "boot/chid.hpp"

#include "boot/edid.hpp"
#include "boot/efi-firmware.hpp"
#include "efi/edid-discovered.hpp"
#include "fundamental/chid-fundamental.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

// The IDs in this file are from Python's hashlib and uuid.
constexpr EFI_GUID CHID_OF_SKU_AND_PANEL = make_guid("2ffbfe44-de13-57bd-ac33-51ce2edde875");
constexpr EFI_GUID CHID_OF_MAKER = make_guid("47353ddc-b0b3-5da3-a592-27c36f7c2a1a");

void add_panel(machine &m, const bytes &edid) {
    EFI_EDID_DISCOVERED_PROTOCOL protocol = {static_cast<uint32_t>(edid.size()),
                                             record_at<uint8_t>(m.keep(edid), 0)};
    m.install(static_cast<const EFI_EDID_DISCOVERED_PROTOCOL *>(m.keep(bytes_of(protocol)).start));
}

} // namespace

TEST(chid, each_type_hashes_its_own_fields) {
    const char16_t *fields[CHID_FIELD_COUNT] = {u"a", u"b", u"c", u"",  u"e", u"f",
                                                u"g", u"h", u"i", u"j", u"k", u"l"};
    const EFI_GUID expected[CHID_TYPE_COUNT] = {
        make_guid("8b86848b-514b-5e53-ac17-234e9517b007"), make_guid("c218d055-20f6-58ee-9c20-fcb2350df7f5"),
        make_guid("49e02d3b-d1b5-5157-93af-669c6a80bf41"), make_guid("5bef1736-00fa-50fd-b5a4-c2345ad3cf0d"),
        make_guid("7df87255-d427-50e2-a289-f79270b78988"), make_guid("7fe58aee-d8a3-56a9-8d6c-bb1609669f8e"),
        make_guid("68fa3461-4391-5a94-8a71-c61b04cbfffb"), make_guid("8618641a-28a4-5ef0-be0b-225097fac116"),
        make_guid("0e2b1eef-cb06-57fa-a8ab-f890e4be9469"), make_guid("5beff201-08e2-5dfb-bc7b-070c99e93aec"),
        make_guid("a07ad2d8-0e72-551b-85f2-39d4f7d2bfc4"), make_guid("d857f7e3-8733-5b19-8832-0f39eb825532"),
        make_guid("470aae0f-7fa1-5e3d-951d-8d0c68ad7a24"), make_guid("66fddc31-82b0-5780-bdec-10ccb1f5ee84"),
        make_guid("018407c6-29a9-52c1-ae86-087bd98ec03c"), make_guid("a398c32c-c8f4-5775-a7a8-a5a7f817031f"),
        make_guid("e1245265-4208-5ffd-ba82-164134780053"), make_guid("3bafb269-30f6-5470-a68c-a8b44964e2a1"),
    };
    EFI_GUID chids[CHID_TYPE_COUNT];
    chid_compute_all(fields, chids);
    EXPECT_THAT(chids, testing::ElementsAreArray(expected));

    fields[CHID_FIELD_PANEL_ID] = nullptr;
    chid_compute_all(fields, chids);
    EXPECT_EQ(chids[17], EFI_GUID{});
}

TEST(chid, smbios_strings_are_trimmed) {
    checked_machine m;
    const std::pair<const char *, const char16_t *> cases[] = {
        {"  0042 Acme  ", u"42 Acme"}, {"0 1", u" 1"}, {"000", u""}, {nullptr, u""}};
    for (auto [field, expected] : cases)
        EXPECT_EQ(text_of(smbios_field_to_chid_string(field)), expected);
}

TEST(chid, the_most_specific_record_of_the_type_wins) {
    const hwids_entry family = {1, CHID_OF_FAMILY}, everything = {1, CHID_OF_EVERYTHING},
                      panel = {1, CHID_OF_SKU_AND_PANEL};
    const std::tuple<bytes, EFI_STATUS, size_t> cases[] = {
        {hwids_section({family, everything}), EFI_SUCCESS, 1},
        {hwids_section({family, everything, panel}), EFI_SUCCESS, 2},
        {hwids_section({{2, CHID_OF_EVERYTHING}, family, family}), EFI_SUCCESS, 1},
        {hwids_section({{1, CHID_OF_MAKER}}), EFI_NOT_FOUND, 0},
        {hwids_section({family, {3, {}}}), EFI_UNSUPPORTED, 0},
        {hwids_section({family}).substr(0, 28), EFI_NOT_FOUND, 0},
        {zeros(28) + hwids_section({family}), EFI_NOT_FOUND, 0},
    };
    for (const auto &[section, expected, index] : cases) {
        checked_machine m;
        m.set_smbios(smbios_identity());
        add_panel(m, edid_block());

        iovec hwids = m.keep(section);
        const auto *first = record_at<hwids_record>(hwids, 0), *record = first;
        EXPECT_EQ(chid_match(hwids, HWIDS_TYPE_DEVICETREE, &record), expected);
        EXPECT_EQ(record, first + index);
    }
}

TEST(edid, gives_the_panels_id) {
    const std::tuple<bytes, EFI_STATUS, const char16_t *> cases[] = {
        {edid_block(), EFI_SUCCESS, u"BOE0a1b"},
        {patched(edid_block(), 8, be(0x8000 | 26 << 5 | 1, 2)), EFI_SUCCESS, u"@ZA0a1b"},
        {patched(edid_block(), 8, be(27, 2)), EFI_INVALID_PARAMETER, nullptr},
        {patched(edid_block(), 7, "\xFF"), EFI_INCOMPATIBLE_VERSION, nullptr},
        {edid_block().substr(0, 127), EFI_INCOMPATIBLE_VERSION, nullptr},
        {"", EFI_UNSUPPORTED, nullptr},
    };
    for (const auto &[edid, status, id] : cases) {
        checked_machine m;
        add_panel(m, edid);
        pool_ptr<char16_t> panel;
        EXPECT_EQ(edid_get_discovered_panel_id(&panel), status);
        EXPECT_EQ(text_of(panel), text_of(id));
    }
}

TEST(efifw, is_matched_by_a_well_formed_id) {
    checked_machine m;
    const bytes good = efifw_blob("abc");
    EXPECT_EQ(efi_firmware_match_by_fwid(m.keep(good), "abc"), EFI_SUCCESS);
    EXPECT_EQ(efi_firmware_match_by_fwid(m.keep(good), "abd"), EFI_NOT_FOUND);
    EXPECT_EQ(efi_firmware_match_by_fwid(slice_from(m.keep("...." + good), 4), "abc"), EFI_INVALID_PARAMETER);
    for (const bytes &blob :
         {good.substr(0, 15), good.substr(0, good.size() - 1), patched(good, 0, "x"),
          patched(good, 4, le(12, 4)), patched(good, 8, le(0, 4)), patched(good, 8, le(3, 4)),
          patched(good + "x", 8, le(5, 4)), patched(good, 12, le(UINT32_MAX, 4))})
        EXPECT_EQ(efi_firmware_match_by_fwid(m.keep(blob), "abc"), EFI_INVALID_PARAMETER);
}

} // namespace fenrova
