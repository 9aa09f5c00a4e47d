#include "fuzz/targets.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "boot/chid.hpp"
#include "boot/device-path-util.hpp"
#include "boot/devicetree/match.hpp"
#include "boot/edid.hpp"
#include "boot/efi-firmware.hpp"
#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/linux.hpp"
#include "boot/part-discovery.hpp"
#include "boot/pe/sections.hpp"
#include "boot/shim.hpp"
#include "boot/smbios.hpp"
#include "boot/splash/draw.hpp"
#include "boot/stub/arguments.hpp"
#include "boot/util/directory.hpp"
#include "boot/util/text.hpp"
#include "boot/vmm/volume.hpp"
#include "efi/edid-discovered.hpp"
#include "fundamental/text-matching.hpp"

namespace fenrova {
namespace {

constexpr size_t MEMORY_LIMIT = 8 << 20;

// The input is not code. At the pause before the jump, the kernel's pages become return instructions, so a
// jump that lands outside them still crashes.
void defuse_kernel(machine &m, bool *ret_reached) {
    (void) log_internal(EFI_SUCCESS, EFI_LIGHTRED, "make it pause");
    m.on_stall = [&m, ret_reached] {
        for (const auto &[start, block] : m.memory.pages) {
            if (block.type == EfiLoaderCode) {
                std::memset(start, 0xC3, block.size);
                *ret_reached = true;
            }
        }
    };
}

// The same bytes as the image, with each profile, and as an add-on of it.
bool image(machine &m, const bytes &input) {
    m.set_smbios(smbios_identity());
    m.install(&m.tpm.protocol);
    m.add_screen(8, 8);
    m.esp.add(u"loader\\addons\\a.addon.efi", input);
    m.set_options(u"@"s + static_cast<char16_t>(u'0' + input.size() % 3));

    owned_file file;
    pool_array<IMAGE_SECTION_HEADER> table;
    if (open_volume(m.esp.handle, &file) == EFI_SUCCESS &&
        open_file(file.get(), u"\\loader\\addons\\a.addon.efi", EFI_FILE_MODE_READ, 0, &file) == EFI_SUCCESS)
        (void) pe_section_table_from_file(file.get(), &table);

    bool reached = false;
    defuse_kernel(m, &reached);
    (void) m.boot_image(input);
    return reached;
}

bool kernel(machine &m, const bytes &input) {
    if (input.empty())
        return false;

    bool reached = false;
    defuse_kernel(m, &reached);
    iovec file = m.keep(input), initrd = m.keep("initrd");
    (void) linux_exec(m.stub_handle, u"a command line", &file, &initrd);
    return reached;
}

bool bmp(machine &m, const bytes &input) {
    m.add_screen(64, 64);
    bytes file = input.size() < 6 ? input : patched(input, 2, le(input.size(), 4));
    return graphics_splash(m.keep(file).start, file.size()) == EFI_SUCCESS;
}

// No input is more than one of these, so each parser gets every input.
bool identity(machine &m, const bytes &input) {
    iovec blob = m.keep(input);
    EFI_EDID_DISCOVERED_PROTOCOL panel = {static_cast<uint32_t>(blob.length),
                                          static_cast<const uint8_t *>(blob.start)};
    m.install(&panel);
    m.set_smbios(smbios_identity());

    pool_ptr<char16_t> panel_id;
    const hwids_record *record = nullptr;
    const EFI_STATUS results[] = {
        devicetree_match_by_compatible(blob, "acme"),
        efi_firmware_match_by_fwid(blob, "acme"),
        edid_get_discovered_panel_id(&panel_id),
        chid_match(blob, HWIDS_TYPE_DEVICETREE, &record),
    };
    return std::count(std::begin(results), std::end(results), EFI_SUCCESS) > 0;
}

bool smbios(machine &m, const bytes &input) {
    m.set_smbios(input);
    for (const char *value = nullptr; (value = smbios_find_oem_string("k=", value));)
        xstrn8_to_16(value);

    const hwids_record *record = nullptr;
    bool known = chid_match(m.keep(hwids_section({{1, CHID_OF_FAMILY, "acme"}})), HWIDS_TYPE_DEVICETREE,
                            &record) == EFI_SUCCESS;
    return smbios_reports_vm() && known;
}

// As it is, and with checksums that let it through.
bool gpt(machine &m, const bytes &input) {
    fake_disk &disk = m.disks.front();
    owned_file root;
    disk.content = patched(zeros(disk.content.size()), 0, input.substr(0, disk.content.size()));
    (void) partition_open(&ESP_TYPE_GUID, m.esp.handle, nullptr, &root);

    for (size_t lba : {1, 63})
        if (le_at(disk.content, lba * 512 + 12, 4) <= 512)
            disk.content = gpt_sealed(disk.content, lba);
    return partition_open(&ESP_TYPE_GUID, m.esp.handle, nullptr, &root) == EFI_SUCCESS;
}

bool device_path(machine &m, const bytes &input) {
    m.esp.add(u"EFI\\a");
    m.set_variable(vmm_boot_order_guid, u"VMMBootOrder0000", input);
    EFI_HANDLE device = nullptr;
    owned_file root;
    (void) vmm_open(&device, &root);

    // A path from the firmware has no length, so it must end inside its memory, if only in a malformed node.
    size_t offset = 0, length = 0;
    while (offset + 4 <= input.size() && (length = le_at(input, offset + 2, 2)) >= 4 &&
           length <= input.size() - offset)
        offset += length;
    bytes nodes = input.substr(0, offset) +
                  (length < 4 && offset + 4 <= input.size() ? input.substr(offset, 4) : END_NODE);

    const auto *path = m.keep_path(nodes);
    device = m.add_handle(nodes);
    pool_ptr<char16_t> text;
    (void) device_path_to_str(path, &text);
    (void) partition_open(&ESP_TYPE_GUID, device, nullptr, &root);
    device_path_has_prefix(path, device_path_dup(path).get());
    device_is_vmm_volume(device);
    shim_verify_hook(nullptr, path, nullptr, 0);
    return !!extra_dir_from_file_path(path) + !!device_handle_get_uri(device) +
               !!device_partition_uuid(device) >
           0;
}

bool text(machine &m, const bytes &input) {
    iovec raw = m.keep(input);
    m.stub_image.LoadOptions = raw.start;
    m.stub_image.LoadOptionsSize = raw.length;
    stub_arguments arguments = process_arguments(m.stub_handle, &m.stub_image);

    auto decoded = xstrn8_to_16(static_cast<const char *>(raw.start), raw.length);
    auto pattern = xstrndup16(decoded.get(), raw.length / 2);
    version_compare(decoded.get(), pattern.get());
    bool matched = efi_fnmatch(pattern.get(), decoded.get() + strnlen16(pattern.get()));
    url_replace_last_component(decoded.get(), u"a");

    auto lines = xstrndup8(static_cast<const char *>(raw.start), raw.length);
    size_t pos = 0;
    for (char *key = nullptr, *value = nullptr; line_get_key_value(lines.get(), "=", &pos, &key, &value);)
        matched = true;
    return arguments.profile != 0 || matched;
}

[[noreturn]] void report(const std::string &finding) {
    std::cerr << finding << "\n";
    std::abort();
}

} // namespace

const std::vector<fuzz_target> &fuzz_targets() {
    static const bytes KERNEL =
        pe_image({{".text", "code"}, {".compat", "\1\x08\x64\x86" + le(PE_FIRST_SECTION, 4)}});
    static const bytes HWIDS = hwids_section({{2, CHID_OF_EVERYTHING, "acme"}, {1, CHID_OF_FAMILY, "acme"}});
    static const bytes PALETTE = zeros(8), ROW = "0123456789ab";
    static const section_list PAYLOAD = {
        {".cmdline", "quiet"},
        {".uname", "6.1"},
        {".initrd", "i"},
        {".ucode", "u"},
        {".dtb", "d"},
        {".dtbauto", devicetree_for("acme")},
        {".hwids", HWIDS},
        {".efifw", efifw_blob("acme")},
        {".splash", bmp_file(1, 24, {"abc"})},
    };
    static const auto profiled = [] {
        section_list sections = PAYLOAD;
        sections.insert(sections.end(), {{".profile", "0"},
                                         {".linux", KERNEL},
                                         {".profile", "1"},
                                         {".linux", KERNEL},
                                         {".osrel", "o"},
                                         {".profile", "2"},
                                         {".linux", KERNEL}});
        return pe_image(sections);
    };

    static const std::vector<fuzz_target> TARGETS = {
        {"image", image, {profiled(), profiled() + "1", profiled() + "22"}},
        {"kernel",
         kernel,
         {KERNEL, handover_kernel("code"), patched(handover_kernel("code"), 0x206, le(0x020B, 2))}},
        {"bmp",
         bmp,
         {bmp_file(9, 1, {"ab", "cd"}, PALETTE), bmp_file(3, 4, {"ab"}, PALETTE),
          bmp_file(12, 8, {ROW}, PALETTE), bmp_file(6, 16, {ROW}), bmp_file(4, 24, {ROW, ROW}),
          bmp_file(3, 32, {ROW}, "", {0xFF, 0xFF00, 0xFF0000, 0xFF000000})}},
        {"identity", identity, {devicetree_for("acme"), efifw_blob("acme"), edid_block(), HWIDS}},
        {"smbios",
         smbios,
         {smbios_structure(0, zeros(15) + "\x10", {}) + smbios_identity() +
          smbios_oem_strings({"k=1", "k=2"})}},
        {"gpt", gpt, {gpt_disk({ESP}), gpt_disk({ESP}).substr(0, 2048)}},
        {"device-path",
         device_path,
         {file_node(u"\\a+1-2") + file_node(u"b") + END_NODE,
          DISK_NODE + partition_node(1, ESP) + file_node(u"\\EFI\\a") + END_NODE,
          path_node(3, 24, "a:b") + path_node(0x7F, 1) + END_NODE}},
        {"text",
         text,
         {utf16(u"@12 quiet\tsplash "), "k=\"\xC3\xA9\xF0\x9F\x98\x80\"\n#c\ns://h/p/q?r",
          "*[a-c]?\\*.1~2xxxxxxxb1*.1~2"}},
    };
    return TARGETS;
}

fuzz_outcome run_fuzz_target(const fuzz_target &target, const bytes &input) {
    machine m;
    m.memory.limit = MEMORY_LIMIT;

    bool accepted = false;
    if (halts([&] { accepted = target.accepts(m, input); })) {
        if (m.console.output.find("Assertion 'BS->Allocate") == bytes::npos &&
            m.memory.in_use + EFI_PAGE_SIZE < MEMORY_LIMIT)
            report(m.console.output);
        return fuzz_outcome::OUT_OF_MEMORY;
    }

    for (const std::string &leftover : m.leftovers())
        report("left over: " + leftover);
    return accepted ? fuzz_outcome::ACCEPTED : fuzz_outcome::REFUSED;
}

} // namespace fenrova
