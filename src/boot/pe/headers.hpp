// The headers of PE/COFF images. An image in memory comes with its length, and nothing outside it is read.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/file-system.hpp"

namespace fenrova {

constexpr uint16_t PE_MACHINE_X86_64 = 0x8664;
constexpr uint16_t PE_MACHINE_ANY = 0;
constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr uint16_t PE32_PLUS_MAGIC = 0x20B;
constexpr size_t PE_SECTION_NAME_SIZE = 8;

struct pe_dos_header {
    le16 e_magic;
    uint8_t unread[58];
    le32 e_lfanew;
};
static_assert(sizeof(pe_dos_header) == 64 && offsetof(pe_dos_header, e_lfanew) == 60);

// The signature, the file header, and the one field that both forms of the optional header begin with.
struct pe_header {
    le32 Signature;
    le16 Machine;
    le16 NumberOfSections;
    uint8_t unread[12];
    le16 SizeOfOptionalHeader;
    le16 Characteristics;
    le16 Magic;
};
static_assert(sizeof(pe_header) == 26 && offsetof(pe_header, SizeOfOptionalHeader) == 20);

struct IMAGE_SECTION_HEADER {
    char Name[PE_SECTION_NAME_SIZE]; // no NUL when all of it is used
    le32 VirtualSize;
    le32 VirtualAddress;
    le32 SizeOfRawData;
    le32 PointerToRawData;
    le32 PointerToRelocations;
    uint8_t unread[12];
};
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40 &&
              offsetof(IMAGE_SECTION_HEADER, PointerToRelocations) == 24);

// A view of a section table, or of a range of one.
struct pe_section_table {
    const IMAGE_SECTION_HEADER *headers = nullptr;
    size_t count = 0;

    const IMAGE_SECTION_HEADER *begin() const { return headers; }
    const IMAGE_SECTION_HEADER *end() const { return headers + count; }
};

// Views into an image whose headers were accepted.
struct pe_headers {
    const pe_header *pe;
    iovec from_optional_header; // to the end of the image
    pe_section_table section_table;
};

// Compatibility allows an image that names no machine.
bool verify_pe(const pe_dos_header *dos, const pe_header *pe, bool allow_compatibility);

// All three give EFI_LOAD_ERROR for headers that are unacceptable or cut short.
EFI_STATUS pe_read_headers(iovec base, bool allow_compatibility, pe_headers *ret);
EFI_STATUS pe_section_table_from_base(iovec base, pe_section_table *ret_section_table);
EFI_STATUS pe_section_table_from_file(EFI_FILE_PROTOCOL *handle,
                                      pool_array<IMAGE_SECTION_HEADER> *ret_section_table);

} // namespace fenrova
