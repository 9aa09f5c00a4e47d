// Well-formed samples of every format that the stub reads, written out field by field.
#pragma once

#include <vector>

#include "firmware/data.hpp"

namespace fenrova {

using section_list = std::vector<std::pair<std::string, bytes>>;

// Offsets in what `pe_image` makes.
constexpr size_t PE_LFANEW = 60, PE_SIGNATURE = 64, PE_MACHINE = 68, PE_SECTION_COUNT = 70, PE_MAGIC = 88;
constexpr size_t PE_ENTRY = 104, PE_IMAGE_BASE = 112, PE_IMAGE_VERSION = 132, PE_IMAGE_SIZE = 144;
constexpr size_t PE_SUBSYSTEM = 156, PE_RELOCATIONS_SIZE = 244, PE_FIRST_SECTION = 0x1000;

enum section_field : size_t {
    VIRTUAL_SIZE = 8,
    VIRTUAL_ADDRESS = 12,
    RAW_SIZE = 16,
    RAW_OFFSET = 20,
    RELOCATIONS = 24,
};

constexpr size_t pe_section_field(size_t index, section_field field) {
    return 328 + 40 * index + field;
}

// Laid out alike in the file and in memory. The entry point is the start of the first section.
bytes pe_image(const section_list &sections);

// Boot protocol 2.15 with one setup sector, and `code` at its handover entry. It has PE headers too.
bytes handover_kernel(const bytes &code);
constexpr size_t HANDOVER_ENTRY = PE_FIRST_SECTION;

// The root's properties in order, then a child that has a "compatible" of its own.
bytes devicetree(const section_list &properties);
bytes devicetree_for(const std::string &compatible);

struct hwids_entry {
    uint32_t type;
    EFI_GUID chid;
    std::string text;
};
bytes hwids_section(const std::vector<hwids_entry> &entries);

bytes efifw_blob(const std::string &id);

// The panel "BOE0a1b".
bytes edid_block();

bytes smbios_structure(uint8_t type, const bytes &fields, const std::vector<std::string> &strings);

// Made by "Acme": family "Rocket", product "R-1", SKU "42", board "Boards Inc" "B7".
bytes smbios_identity();
bytes smbios_oem_strings(const std::vector<std::string> &strings);

// From Python's uuid and hashlib, for that machine: of all six strings, and of maker and family alone.
constexpr EFI_GUID CHID_OF_EVERYTHING = make_guid("4e3e36a3-fc5f-5c5c-9383-38c325e510e1");
constexpr EFI_GUID CHID_OF_FAMILY = make_guid("c0f8d06d-ef3d-5113-9eab-5d00bf9f6d07");

struct gpt_partition {
    EFI_GUID type, unique;
    uint64_t first, last;
};

// 64 blocks, with nine entries in each of the table's two copies.
bytes gpt_disk(const std::vector<gpt_partition> &partitions, size_t block_size = 512);

// Makes the checksums of the header at `lba`, and of its entries if they are on the disk, right again.
bytes gpt_sealed(bytes disk, size_t lba, size_t block_size = 512);

bytes partition_node(uint32_t number, const gpt_partition &partition);

// `masks` lengthen the header. The rows are given bottom first, and unpadded.
bytes bmp_file(uint32_t width, uint16_t depth, const std::vector<bytes> &rows, const bytes &palette = "",
               const std::vector<uint32_t> &masks = {});

} // namespace fenrova
