#include "boot/pe/kernel.hpp"

#include "boot/efi-log.hpp"
#include "boot/pe/sections.hpp"

namespace fenrova {
namespace {

// As far as the two forms agree on it.
struct pe_optional_header {
    uint8_t unread_0[16];
    le32 AddressOfEntryPoint;
    uint8_t unread_20[4];
    le64 ImageBase; // PE32 has a 32-bit one in the upper half
    uint8_t unread_32[12];
    le16 MajorImageVersion;
    uint8_t unread_46[10];
    le32 SizeOfImage;
};
static_assert(offsetof(pe_optional_header, ImageBase) == 24 &&
              offsetof(pe_optional_header, MajorImageVersion) == 44 &&
              offsetof(pe_optional_header, SizeOfImage) == 56);

struct pe_data_directory {
    le32 RVA;
    le32 Size;
};
static_assert(sizeof(pe_data_directory) == 8);

constexpr size_t PE32_DATA_DIRECTORY_OFFSET = 96;
constexpr size_t PE32_PLUS_DATA_DIRECTORY_OFFSET = 112;
constexpr size_t BASE_RELOCATION_DIRECTORY = 5;

struct pe_compat_entry {
    uint8_t type;
    uint8_t size;
    le16 machine;
    le32 entry_point;
};
static_assert(sizeof(pe_compat_entry) == 8 && offsetof(pe_compat_entry, entry_point) == 4);

constexpr uint8_t COMPAT_END = 0;
constexpr uint8_t COMPAT_ENTRY_POINT = 1;

bool is_pe32_plus(const pe_header *pe) {
    if (pe->Magic != PE32_MAGIC && pe->Magic != PE32_PLUS_MAGIC)
        ASSERT_NOT_REACHED();
    return pe->Magic == PE32_PLUS_MAGIC;
}

// Null for bad headers.
const pe_optional_header *read_kernel_headers(iovec base, pe_headers *ret) {
    if (pe_read_headers(base, true, ret) != EFI_SUCCESS)
        return nullptr;
    return record_at<pe_optional_header>(ret->from_optional_header, 0);
}

// 0 when there is none for x86-64.
uint32_t find_compat_entry(iovec base, pe_section_table section_table) {
    static constexpr const char *NAMES[] = {".compat", nullptr};

    pe_section_location compat = {};
    pe_locate_sections(section_table, NAMES, base, &compat);

    iovec rest = pe_section_bytes(base, compat);
    while (const auto *entry = record_at<pe_compat_entry>(rest, 0)) {
        if (entry->type == COMPAT_END || entry->size == 0 || entry->size > rest.length)
            break;
        if (entry->type == COMPAT_ENTRY_POINT && entry->size >= sizeof(*entry) &&
            entry->machine == PE_MACHINE_X86_64)
            return entry->entry_point;
        rest = slice_from(rest, entry->size);
    }
    return 0;
}

} // namespace

EFI_STATUS pe_kernel_info(iovec base, pe_kernel_facts *ret) {
    pe_headers headers = {};
    const auto *optional = read_kernel_headers(base, &headers);
    if (!optional)
        return EFI_LOAD_ERROR;

    // Linux raised this to 1 when it learned to fetch its initrd through LoadFile2.
    if (optional->MajorImageVersion == 0)
        return EFI_UNSUPPORTED;

    pe_kernel_facts facts = {
        .preferred_base = optional->ImageBase >> (is_pe32_plus(headers.pe) ? 0 : 32),
        .image_size = optional->SizeOfImage,
    };
    if (headers.pe->Machine == PE_MACHINE_X86_64) {
        facts.entry_rva = optional->AddressOfEntryPoint;
    } else {
        facts.compat_entry_rva = find_compat_entry(base, headers.section_table);
        if (facts.compat_entry_rva == 0)
            return EFI_UNSUPPORTED;
    }

    if (ret)
        *ret = facts;
    return EFI_SUCCESS;
}

uint64_t pe_kernel_image_size(iovec base) {
    pe_headers headers = {};
    const auto *optional = read_kernel_headers(base, &headers);
    return optional ? uint64_t{optional->SizeOfImage} : 0;
}

EFI_STATUS pe_kernel_check_no_relocation(iovec base) {
    pe_headers headers = {};
    if (!read_kernel_headers(base, &headers))
        return EFI_LOAD_ERROR;

    size_t offset = is_pe32_plus(headers.pe) ? PE32_PLUS_DATA_DIRECTORY_OFFSET : PE32_DATA_DIRECTORY_OFFSET;
    const auto *directories =
        record_at<pe_data_directory>(headers.from_optional_header, offset, BASE_RELOCATION_DIRECTORY + 1);
    if (!directories)
        return EFI_LOAD_ERROR;

    if (directories[BASE_RELOCATION_DIRECTORY].Size != 0)
        return log_error(EFI_LOAD_ERROR,
                         "Inner kernel image contains base relocations, which we do not support.");
    return EFI_SUCCESS;
}

} // namespace fenrova
