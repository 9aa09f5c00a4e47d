#include "boot/pe/sections.hpp"

#include "boot/devicetree/match.hpp"
#include "boot/efi-firmware.hpp"
#include "boot/efi-log.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

// Null unless there is a record of that type whose string lies inside the table.
const char *device_string(iovec device_table, const hwids_record *device, uint32_t type) {
    if (!device || hwids_record_type(device) != type || device->string_offset == 0)
        return nullptr;
    return string_at(device_table, device->string_offset);
}

bool pe_use_this_dtb(iovec dtb, iovec device_table, const hwids_record *device, size_t index) {
    ASSERT_AS(dtb.start, "dtb");

    if (auto status = devicetree_match_firmware(dtb); status != EFI_UNSUPPORTED)
        return status == EFI_SUCCESS;

    const char *compatible = device_string(device_table, device, HWIDS_TYPE_DEVICETREE);
    if (!compatible)
        return false;

    auto status = devicetree_match_by_compatible(dtb, compatible);
    if (status == EFI_INVALID_PARAMETER)
        (void) log_error(status, "Found bad DT blob in PE section %zu", index);
    return status == EFI_SUCCESS;
}

bool pe_use_this_firmware(iovec efifw, iovec device_table, const hwids_record *device, size_t index) {
    ASSERT_AS(efifw.start, "efifw");

    const char *fwid = device_string(device_table, device, HWIDS_TYPE_FIRMWARE);
    if (!fwid)
        return false;

    auto status = efi_firmware_match_by_fwid(efifw, fwid);
    if (status == EFI_INVALID_PARAMETER)
        (void) log_error(status, "Found bad efifw blob in PE section %zu", index);
    return status == EFI_SUCCESS;
}

// `index` counts from the start of the range that is being searched.
bool is_acceptable(const IMAGE_SECTION_HEADER &header, size_t index, iovec validate_base, iovec device_table,
                   const hwids_record *device) {
    iovec bytes = slice(validate_base, header.VirtualAddress, header.VirtualSize);

    if (pe_section_name_equal(header.Name, ".dtbauto"))
        return bytes.start && pe_use_this_dtb(bytes, device_table, device, index);
    if (pe_section_name_equal(header.Name, ".efifw"))
        return bytes.start && pe_use_this_firmware(bytes, device_table, device, index);
    return bytes.start || !validate_base.start;
}

bool looking_for_dtbauto(const char *const section_names[]) {
    ASSERT(section_names);

    for (size_t i = 0; section_names[i]; i++)
        if (pe_section_name_equal(section_names[i], ".dtbauto"))
            return true;
    return false;
}

iovec locate_hwids(pe_section_table section_table, iovec validate_base) {
    static constexpr const char *NAMES[] = {".hwids", nullptr};

    pe_section_location hwids = {};
    pe_locate_sections_internal(section_table, NAMES, validate_base, {}, nullptr, &hwids);
    return pe_section_bytes(validate_base, hwids);
}

bool starts_profile(const IMAGE_SECTION_HEADER &header) {
    return pe_section_name_equal(header.Name, ".profile");
}

// The table's length when there is no such profile.
size_t find_profile_start(pe_section_table section_table, uint32_t profile) {
    size_t start = 0;
    for (uint32_t seen = 0; start < section_table.count; start++)
        if (starts_profile(section_table.headers[start]) && seen++ == profile)
            break;
    return start;
}

size_t pe_section_table_find_profile_length(pe_section_table section_table, size_t start, uint32_t profile) {
    ASSERT(start < section_table.count);
    ASSERT(profile == PE_BASE_PROFILE || starts_profile(section_table.headers[start]));

    size_t end = profile == PE_BASE_PROFILE ? start : start + 1;
    while (end < section_table.count && !starts_profile(section_table.headers[end]))
        end++;
    return end - start;
}

} // namespace

iovec pe_section_bytes(iovec base, const pe_section_location &section) {
    return section.virtual_size > 0 ? slice(base, section.virtual_address, section.virtual_size) : iovec{};
}

bool pe_section_name_equal(const char *a, const char *b) {
    return strncmp8(a, b, PE_SECTION_NAME_SIZE) == 0;
}

void pe_locate_sections_internal(pe_section_table section_table, const char *const section_names[],
                                 iovec validate_base, iovec device_table, const hwids_record *device,
                                 pe_section_location sections[]) {
    ASSERT_AS(section_table.headers || section_table.count == 0, "section_table || n_section_table == 0");
    ASSERT(section_names);
    ASSERT(sections);

    for (size_t wanted = 0; section_names[wanted]; wanted++) {
        for (size_t index = 0; index < section_table.count; index++) {
            const IMAGE_SECTION_HEADER &header = section_table.headers[index];
            if (pe_section_name_equal(header.Name, section_names[wanted]) &&
                is_acceptable(header, index, validate_base, device_table, device)) {
                sections[wanted] = {header.VirtualSize, header.VirtualAddress,
                                    min<uint32_t>(header.SizeOfRawData, header.VirtualSize),
                                    header.PointerToRawData};
                break;
            }
        }
    }
}

void pe_locate_sections(pe_section_table section_table, const char *const section_names[],
                        iovec validate_base, pe_section_location sections[]) {
    iovec device_table;
    if (looking_for_dtbauto(section_names)) {
        ASSERT_AS(validate_base.start, "validate_base != 0");

        // A firmware with a devicetree has already said what machine this is.
        if (!firmware_has_devicetree())
            device_table = locate_hwids(section_table, validate_base);
    }

    const hwids_record *device = nullptr;
    if (device_table.start)
        if (auto status = chid_match(device_table, HWIDS_TYPE_DEVICETREE, &device); status != EFI_SUCCESS)
            (void) log_error(status, "HWID matching failed, no DT blob will be selected: %m");

    pe_locate_sections_internal(section_table, section_names, validate_base, device_table, device, sections);
}

EFI_STATUS pe_memory_locate_sections(iovec base, const char *const section_names[],
                                     pe_section_location sections[]) {
    pe_section_table section_table;
    if (auto status = pe_section_table_from_base(base, &section_table); status != EFI_SUCCESS)
        return status;

    pe_locate_sections(section_table, section_names, base, sections);
    return EFI_SUCCESS;
}

EFI_STATUS pe_locate_profile_sections(pe_section_table section_table, const char *const section_names[],
                                      uint32_t profile, iovec validate_base, pe_section_location sections[]) {
    ASSERT(section_names);
    ASSERT(sections);

    if (!section_table.headers)
        return EFI_NOT_FOUND;
    ASSERT_AS(profile != PE_BASE_PROFILE || section_table.count > 0, "n_section_table > 0");

    size_t start = profile == PE_BASE_PROFILE ? 0 : find_profile_start(section_table, profile);
    if (start == section_table.count)
        return EFI_NOT_FOUND;

    size_t length = pe_section_table_find_profile_length(section_table, start, profile);
    pe_locate_sections({section_table.headers + start, length}, section_names, validate_base, sections);
    return EFI_SUCCESS;
}

} // namespace fenrova
