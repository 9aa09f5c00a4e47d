// The firmware's SMBIOS tables. Every result points into them, and whatever is missing or malformed is null.
#pragma once

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

inline constexpr EFI_GUID SMBIOS_TABLE_GUID = make_guid("eb9d2d31-2d88-11d3-9a16-0090273fc14d");
inline constexpr EFI_GUID SMBIOS3_TABLE_GUID = make_guid("f2fd1544-9794-4a2c-992e-e5bbcf20e394");

struct smbios_header {
    uint8_t type;
    uint8_t length; // of the formatted area, which the strings follow
    le16 handle;
};
static_assert(sizeof(smbios_header) == 4);

struct smbios_raw_info {
    const char *system_manufacturer;
    const char *system_product_name;
    const char *system_sku_number;
    const char *system_family;
    const char *board_product;
    const char *board_manufacturer;
};

// The first structure of a type, unless it is too short. `ret_left`, which may be null, receives the bytes
// from there to the end of the table.
const smbios_header *smbios_find_structure(uint8_t type, size_t min_length, size_t *ret_left);

// Strings count from 1.
const char *smbios_get_string(const smbios_header *header, size_t number, size_t left);

// What follows `name` in the first OEM string that begins with it. `after` is null or an earlier result.
const char *smbios_find_oem_string(const char *name, const char *after);

void smbios_raw_info_populate(smbios_raw_info *ret_info);
void smbios_raw_info_get_cached(smbios_raw_info *ret_info);

bool smbios_reports_vm();

} // namespace fenrova
