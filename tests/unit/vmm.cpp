#include "boot/vmm/detect.hpp"
#include "boot/vmm/volume.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

using leaves = std::map<uint32_t, cpuid_result>;

leaves hyperv(uint32_t isolation, uint32_t privileges = 1U << 22, uint32_t highest_leaf = 0x4000000C) {
    cpuid_result vendor = vendor_leaf(highest_leaf, "Microsoft Hv");
    std::swap(vendor.ecx, vendor.edx);
    return {{0x40000000, vendor}, {0x40000003, {.ebx = privileges}}, {0x4000000C, {.ebx = 0xF0 | isolation}}};
}

} // namespace

TEST(vmm, recognises_confidential_guests) {
    const char *AMD = "AuthenticAMD", *INTEL = "GenuineIntel";
    const leaves sev = {{0x8000001F, {.eax = 2}}}, tdx = {{0x21, vendor_leaf(0, "IntelTDX    ")}};
    const struct {
        const char *vendor;
        bool has_the_leaf;
        leaves extra;
        std::map<uint32_t, uint64_t> registers;
        bool expected;
    } cases[] = {
        {AMD, true, sev, {{0xC0010131, 4}}, true},
        {AMD, true, sev, {{0xC0010131, 8}}, false},
        {AMD, true, hyperv(2), {}, true},
        {AMD, true, hyperv(3), {}, false},
        {AMD, false, hyperv(2), {}, false},
        {INTEL, true, tdx, {}, true},
        {INTEL, false, tdx, {}, false},
        {INTEL, true, hyperv(3), {}, true},
        {INTEL, true, hyperv(3, 1U << 22 | 1U << 12), {}, false},
        {INTEL, true, hyperv(3, 1U << 22, 0x40000004), {}, false},
        {INTEL, true, hyperv(3, 1U << 22, 0x40010000), {}, false},
        {"CentaurHauls", true, tdx, {}, false},
    };
    for (size_t i = 0; const auto &row : cases) {
        checked_machine m;
        m.cpu = {row.extra, row.registers};
        make_virtual(&m.cpu, row.vendor, 0x20 + row.has_the_leaf);
        m.cpu.leaves[0x80000000].eax = 0x8000001E + row.has_the_leaf;
        EXPECT_EQ(confidential_vm_detect(), row.expected) << i++;

        m.cpu.leaves[1].ecx = 0;
        EXPECT_FALSE(confidential_vm_detect());
    }
}

TEST(vmm, believes_smbios_about_a_hypervisor_and_asks_once) {
    for (uint8_t characteristics : {0x10, 0xEF}) {
        checked_machine m;
        m.set_smbios(smbios_structure(0, zeros(15) + le(characteristics, 1), {}));
        EXPECT_EQ(running_in_hypervisor(), characteristics == 0x10);
        make_virtual(&m.cpu);
        EXPECT_EQ(running_in_hypervisor(), characteristics == 0x10);
    }
}

TEST(vmm, opens_the_first_bootable_volume_in_the_hosts_order) {
    const bytes without_efi = DISK_NODE + END_NODE, first = path_node(1, 1, "1") + END_NODE,
                second = path_node(1, 1, "2") + END_NODE;
    const std::pair<std::vector<bytes>, bool> cases[] = {
        {{}, false},
        {{second, first}, true},
        {{without_efi}, false},
        // Malformed values match nothing, and index 10 is hexadecimal.
        {{"", "\1", first.substr(0, 5), first.substr(0, 8), from_hex("01010000"),
          from_hex("0101ffff") + END_NODE, from_hex("7fff0800"), without_efi, without_efi, without_efi,
          second},
         true},
    };
    for (const auto &[boot_order, expect_second] : cases) {
        checked_machine m;
        EFI_HANDLE device = nullptr;
        owned_file root;
        EXPECT_EQ(vmm_open(&device, &root), EFI_NOT_FOUND);

        fake_volume *volumes[] = {&m.add_volume(first),
                                  &m.add_volume(path_nodes(second.data()) + DISK_NODE + END_NODE)};
        for (fake_volume *volume : volumes)
            volume->add(u"EFI\\x");
        for (size_t i = 0; i < boot_order.size(); i++)
            m.set_variable(vmm_boot_order_guid, u"VMMBootOrder000"s + u"0123456789a"[i], boot_order[i]);

        EXPECT_EQ(vmm_open(&device, &root), EFI_SUCCESS);
        EXPECT_EQ(device, volumes[expect_second]->handle);
    }
}

TEST(vmm, knows_its_volumes_by_their_first_node) {
    const bytes vendor = path_node(4, 3, from_hex("72f728144ab61e44b8c39ebdd7f893c7"));
    const std::pair<bytes, bool> cases[] = {
        {vendor, true},
        {path_node(4, 7, zeros(16)), true},
        {DISK_NODE + vendor, false},
        {path_node(4, 3, zeros(16)), false},
        {path_node(4, 3), false},
    };
    checked_machine m;
    for (const auto &[nodes, expected] : cases)
        EXPECT_EQ(device_is_vmm_volume(m.add_handle(nodes + END_NODE)), expected);
}

} // namespace fenrova
