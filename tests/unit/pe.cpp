#include "boot/pe/kernel.hpp"
#include "boot/pe/sections.hpp"
#include "efi/dt-fixup.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

using contents = std::vector<bytes>;

contents locate(iovec image, std::vector<const char *> names,
                std::vector<uint32_t> profiles = {PE_BASE_PROFILE}) {
    std::vector<pe_section_location> sections(names.size());
    names.push_back(nullptr);

    pe_section_table table;
    EXPECT_EQ(pe_section_table_from_base(image, &table), EFI_SUCCESS);
    for (uint32_t profile : profiles)
        if (pe_locate_profile_sections(table, names.data(), profile, image, sections.data()) == EFI_NOT_FOUND)
            return {"no such profile"};

    contents found;
    for (const auto &section : sections)
        found.push_back(bytes_at(pe_section_bytes(image, section)));
    return found;
}

bytes compat_entry(uint8_t type, uint8_t size, uint16_t machine, uint32_t entry) {
    return le(type, 1) + le(size, 1) + le(machine, 2) + le(entry, 4);
}

} // namespace

TEST(pe_headers, are_checked_alike_in_memory_and_in_a_file) {
    const bytes good = pe_image({{".a", "1"}, {".b", "2"}});
    const std::pair<bytes, EFI_STATUS> cases[] = {
        {good, EFI_SUCCESS},
        {patched(good, PE_MAGIC, le(0x10B, 2)), EFI_SUCCESS},
        {patched(good, 0, "ZM"), EFI_LOAD_ERROR},
        {patched(good, PE_LFANEW, le(63, 4)), EFI_LOAD_ERROR},
        {patched(good, PE_LFANEW, le(good.size() - 25, 4)), EFI_LOAD_ERROR},
        {patched(good, PE_SIGNATURE, "PE!"), EFI_LOAD_ERROR},
        {patched(good, PE_MACHINE, le(0, 2)), EFI_LOAD_ERROR},
        {patched(good, PE_SECTION_COUNT, le(0, 2)), EFI_LOAD_ERROR},
        {patched(good, PE_MAGIC, le(0x107, 2)), EFI_LOAD_ERROR},
        {good.substr(0, 63), EFI_LOAD_ERROR},
        {good.substr(0, pe_section_field(2, {}) - 1), EFI_LOAD_ERROR},
    };
    for (const auto &[image, expected] : cases) {
        checked_machine m;
        pe_section_table in_memory;
        EXPECT_EQ(pe_section_table_from_base(m.keep(image), &in_memory), expected);

        m.esp.add(u"image", image);
        owned_file file;
        pool_array<IMAGE_SECTION_HEADER> from_file;
        ASSERT_EQ(open_file(m.open_root().get(), u"image", EFI_FILE_MODE_READ, 0, &file), EFI_SUCCESS);
        EXPECT_EQ(pe_section_table_from_file(file.get(), &from_file), expected);

        bytes table = expected == EFI_SUCCESS ? image.substr(pe_section_field(0, {}), 80) : "";
        EXPECT_EQ(bytes_at(in_memory.headers, in_memory.count * 40), table);
        EXPECT_EQ(bytes_at(from_file.begin(), from_file.count * 40), table);
    }
}

TEST(pe_sections, the_first_that_lies_inside_the_image_is_taken) {
    checked_machine m;
    bytes image = pe_image({{".a", "outside"},
                            {".a", "first"},
                            {".a", "second"},
                            {".b", ""},
                            {".b", "hidden"},
                            {".1234567", "long"}});
    image = patched(image, pe_section_field(0, VIRTUAL_ADDRESS), le(image.size() - 6, 4));
    EXPECT_EQ(locate(m.keep(image), {".a", ".b", ".123456789", ".123"}), (contents{"first", "", "long", ""}));
}

TEST(pe_sections, a_profile_overlays_the_base) {
    checked_machine m;
    iovec image = m.keep(pe_image(
        {{".a", "a"}, {".b", "b"}, {".profile", "p0"}, {".a", "a0"}, {".profile", "p1"}, {".b", "b1"}}));
    std::vector<const char *> names = {".a", ".b", ".profile"};
    EXPECT_EQ(locate(image, names), (contents{"a", "b", ""}));
    EXPECT_EQ(locate(image, names, {PE_BASE_PROFILE, 0}), (contents{"a0", "b", "p0"}));
    EXPECT_EQ(locate(image, names, {PE_BASE_PROFILE, 1}), (contents{"a", "b1", "p1"}));
    EXPECT_EQ(locate(image, names, {2}), contents{"no such profile"});
    EXPECT_EQ(locate(m.keep(pe_image({{".profile", "p0"}, {".a", "a0"}})), {".a"}), contents{""});
}

TEST(pe_sections, a_devicetree_is_chosen_by_the_firmwares_own_or_else_by_hardware_id) {
    checked_machine m;
    m.set_smbios(smbios_identity());
    bytes ours = devicetree_for("acme,r1"), other = devicetree_for("acme,r2");
    bytes hwids = hwids_section({{1, CHID_OF_FAMILY, "acme,r1"}});
    auto chosen = [&](const bytes &table) {
        section_list sections = {{".hwids", hwids},    {".profile", "p"},  {".dtbauto", other},
                                 {".dtbauto", "junk"}, {".dtbauto", ours}, {".hwids", table},
                                 {".z", "\0"s}};
        return locate(m.keep(pe_image(sections)), {".dtbauto"}, {0})[0];
    };

    EXPECT_EQ(chosen(hwids), ours);
    EXPECT_THAT(m.take_log(), ElementsAre("pe_use_this_dtb: Found bad DT blob in PE section 2"));
    EXPECT_EQ(chosen(hwids_section({{1, ESP.unique, "acme,r1"}})), "");
    EXPECT_THAT(
        m.take_log(),
        ElementsAre("pe_locate_sections: HWID matching failed, no DT blob will be selected: Not found"));

    // The string must start and end inside the section.
    EXPECT_EQ(chosen(hwids.substr(0, hwids.size() - 1)), "");
    EXPECT_EQ(chosen(patched(hwids, 24, le(0xFFFFFFF0, 4))), "");

    m.set_table(EFI_DTB_TABLE_GUID, m.keep(other).start);
    EXPECT_EQ(chosen(hwids), other);
    m.set_table(EFI_DTB_TABLE_GUID, m.keep(devicetree({})).start);
    EXPECT_EQ(chosen(hwids), "");
}

TEST(pe_sections, a_firmware_blob_needs_a_firmware_record) {
    checked_machine m;
    m.set_smbios(smbios_identity());
    bytes hwids = hwids_section({{2, CHID_OF_FAMILY, "ours"}, {1, CHID_OF_FAMILY, "ours"}});
    iovec image = m.keep(pe_image({{".efifw", "junk"},
                                   {".efifw", efifw_blob("other")},
                                   {".efifw", efifw_blob("ours")},
                                   {".hwids", hwids}}));
    EXPECT_EQ(locate(image, {".efifw", ".dtbauto"}), (contents{"", ""}));

    const char *names[] = {".efifw", nullptr};
    pe_section_table table;
    pe_section_location found = {};
    ASSERT_EQ(pe_section_table_from_base(image, &table), EFI_SUCCESS);
    pe_locate_sections_internal(table, names, image, view_of(hwids),
                                record_at<hwids_record>(view_of(hwids), 0), &found);
    EXPECT_EQ(bytes_at(pe_section_bytes(image, found)), efifw_blob("ours"));
    EXPECT_THAT(m.take_log(), ElementsAre("pe_use_this_firmware: Found bad efifw blob in PE section 0"));
}

TEST(pe_kernel, reports_its_entry_base_and_size) {
    checked_machine m;
    bytes kernel =
        patched(pe_image({{".compat", compat_entry(1, 8, 0x8664, 5)}}), PE_IMAGE_BASE, le(0x200000001, 8));
    pe_kernel_facts facts = {};
    ASSERT_EQ(pe_kernel_info(m.keep(kernel), &facts), EFI_SUCCESS);
    EXPECT_EQ(std::tuple(facts.entry_rva, facts.compat_entry_rva, facts.preferred_base, facts.image_size),
              std::tuple(0x1000U, 0U, 0x200000001U, 0x1008U));
    ASSERT_EQ(pe_kernel_info(m.keep(patched(kernel, PE_MAGIC, le(0x10B, 2))), &facts), EFI_SUCCESS);
    EXPECT_EQ(facts.preferred_base, 2U);

    EXPECT_EQ(pe_kernel_info(m.keep(patched(kernel, PE_IMAGE_VERSION, le(0, 2))), nullptr), EFI_UNSUPPORTED);
    EXPECT_EQ(pe_kernel_info(m.keep(patched(kernel, PE_MACHINE, le(0x14C, 2))), nullptr), EFI_LOAD_ERROR);
}

TEST(pe_kernel, without_a_machine_is_entered_through_compat) {
    const bytes ours = compat_entry(1, 8, 0x8664, 77);
    const std::pair<bytes, uint32_t> cases[] = {
        {compat_entry(1, 8, 0x14C, 5) + compat_entry(2, 8, 0x8664, 6) + "\1\4\x64\x86" + ours, 77},
        {compat_entry(0, 8, 0, 0) + ours, 0},
        {compat_entry(1, 0, 0, 0) + ours, 0},
        {compat_entry(1, 8, 0x8664, 0) + ours, 0},
        {compat_entry(1, 9, 0x8664, 77), 0},
        {ours.substr(0, 7), 0},
    };
    for (const auto &[table, expected] : cases) {
        checked_machine m;
        pe_kernel_facts facts = {};
        EXPECT_EQ(
            pe_kernel_info(m.keep(patched(pe_image({{".compat", table}}), PE_MACHINE, le(0, 2))), &facts),
            expected ? EFI_SUCCESS : EFI_UNSUPPORTED);
        EXPECT_EQ(std::pair(facts.entry_rva, facts.compat_entry_rva), std::pair(0U, expected));
    }
}

} // namespace fenrova
