// Finding this machine in an image's ".hwids" section. Nothing here logs.
#pragma once

#include "boot/util/memory.hpp"

namespace fenrova {

constexpr uint32_t HWIDS_TYPE_DEVICETREE = 1;
constexpr uint32_t HWIDS_TYPE_FIRMWARE = 2;

struct hwids_record {
    le32 type_word; // 0 ends the list
    EFI_GUID chid;
    le32 reserved;
    le32 string_offset; // from the start of the section, 0 for none
};
static_assert(sizeof(hwids_record) == 28 && offsetof(hwids_record, string_offset) == 24);

inline uint32_t hwids_record_type(const hwids_record *record) {
    return record->type_word >> 28;
}

// The record of that type with the most specific of this machine's IDs. EFI_NOT_FOUND: there is none.
// EFI_UNSUPPORTED: the list has a record of an unknown type.
EFI_STATUS chid_match(iovec hwids, uint32_t match_type, const hwids_record **ret_device);

// Without leading blanks, the zeros after them, and trailing blanks. Null gives an empty string.
pool_ptr<char16_t> smbios_field_to_chid_string(const char *field);

} // namespace fenrova
