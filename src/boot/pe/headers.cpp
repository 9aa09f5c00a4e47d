#include "boot/pe/headers.hpp"

#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr uint16_t DOS_MAGIC = 0x5A4D;    // "MZ"
constexpr uint32_t PE_SIGNATURE = 0x4550; // "PE"

// With a PE32+ optional header and its sixteen data directories.
struct pe_full_header {
    pe_header pe;
    uint8_t unread[238];
};
static_assert(sizeof(pe_full_header) == 264);

bool verify_dos(const pe_dos_header *dos) {
    return dos->e_magic == DOS_MAGIC && dos->e_lfanew >= sizeof(*dos);
}

size_t optional_header_offset(const pe_dos_header *dos) {
    return dos->e_lfanew + offsetof(pe_header, Magic);
}

size_t section_table_offset(const pe_dos_header *dos, const pe_header *pe) {
    return optional_header_offset(dos) + pe->SizeOfOptionalHeader;
}

EFI_STATUS read_exactly(EFI_FILE_PROTOCOL *file, size_t size, void *buffer) {
    size_t n_read = size;
    if (auto status = file->Read(file, &n_read, buffer); status != EFI_SUCCESS)
        return status;
    return n_read == size ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS read_exactly_at(EFI_FILE_PROTOCOL *file, uint64_t offset, size_t size, void *buffer) {
    if (auto status = file->SetPosition(file, offset); status != EFI_SUCCESS)
        return status;
    return read_exactly(file, size, buffer);
}

} // namespace

bool verify_pe(const pe_dos_header *dos, const pe_header *pe, bool allow_compatibility) {
    ASSERT(dos);

    return pe->Signature == PE_SIGNATURE &&
           (pe->Machine == PE_MACHINE_X86_64 || (allow_compatibility && pe->Machine == PE_MACHINE_ANY)) &&
           pe->NumberOfSections > 0 && (pe->Magic == PE32_MAGIC || pe->Magic == PE32_PLUS_MAGIC);
}

EFI_STATUS pe_read_headers(iovec base, bool allow_compatibility, pe_headers *ret) {
    ASSERT_AS(base.start, "base");

    const auto *dos = record_at<pe_dos_header>(base, 0);
    if (!dos || !verify_dos(dos))
        return EFI_LOAD_ERROR;

    const auto *pe = record_at<pe_header>(base, dos->e_lfanew);
    if (!pe || !verify_pe(dos, pe, allow_compatibility))
        return EFI_LOAD_ERROR;

    const auto *table =
        record_at<IMAGE_SECTION_HEADER>(base, section_table_offset(dos, pe), pe->NumberOfSections);
    if (!table)
        return EFI_LOAD_ERROR;

    *ret = {pe, slice_from(base, optional_header_offset(dos)), {table, pe->NumberOfSections}};
    return EFI_SUCCESS;
}

EFI_STATUS pe_section_table_from_base(iovec base, pe_section_table *ret_section_table) {
    ASSERT(ret_section_table);

    pe_headers headers = {};
    if (auto status = pe_read_headers(base, false, &headers); status != EFI_SUCCESS)
        return status;

    *ret_section_table = headers.section_table;
    return EFI_SUCCESS;
}

EFI_STATUS pe_section_table_from_file(EFI_FILE_PROTOCOL *handle,
                                      pool_array<IMAGE_SECTION_HEADER> *ret_section_table) {
    ASSERT(handle);
    ASSERT(ret_section_table);

    pe_dos_header dos = {};
    if (auto status = read_exactly(handle, sizeof(dos), &dos); status != EFI_SUCCESS)
        return status;
    if (!verify_dos(&dos))
        return EFI_LOAD_ERROR;

    pe_full_header full = {};
    if (auto status = read_exactly_at(handle, dos.e_lfanew, sizeof(full), &full); status != EFI_SUCCESS)
        return status;
    if (!verify_pe(&dos, &full.pe, false))
        return EFI_LOAD_ERROR;

    size_t count = full.pe.NumberOfSections, offset = section_table_offset(&dos, &full.pe);
    auto table = xnew<IMAGE_SECTION_HEADER>(count);
    if (auto status = read_exactly_at(handle, offset, count * sizeof(table[0]), table.get());
        status != EFI_SUCCESS)
        return status;

    *ret_section_table = {move(table), count};
    return EFI_SUCCESS;
}

} // namespace fenrova
