#include "boot/smbios.hpp"

#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint8_t END_OF_TABLE = 127;
constexpr uint8_t BIOS_IS_VIRTUAL_MACHINE = 1 << 4;

struct smbios3_entry_point {
    char anchor[5];
    uint8_t checksum, length, unread[5];
    le32 table_size;
    le64 table_address;
};
static_assert(sizeof(smbios3_entry_point) == 24 && offsetof(smbios3_entry_point, table_size) == 12);

struct smbios2_entry_point {
    char anchor[4];
    uint8_t checksum, length, unread[16];
    le16 table_size;
    le32 table_address;
    uint8_t unread_tail[3];
};
static_assert(sizeof(smbios2_entry_point) == 31 && offsetof(smbios2_entry_point, table_size) == 22);

struct bios_information {
    static constexpr uint8_t TYPE = 0;
    smbios_header header;
    uint8_t unread[15], characteristics_extension_2;
};
static_assert(sizeof(bios_information) == 20);

struct system_information {
    static constexpr uint8_t TYPE = 1;
    smbios_header header;
    uint8_t manufacturer, product_name, unread[19], sku_number, family;
};
static_assert(sizeof(system_information) == 27 && offsetof(system_information, sku_number) == 25);

struct board_information {
    static constexpr uint8_t TYPE = 2;
    smbios_header header;
    uint8_t manufacturer, product, unread[2];
};
static_assert(sizeof(board_information) == 8);

struct oem_strings {
    static constexpr uint8_t TYPE = 11;
    smbios_header header;
    uint8_t count;
};
static_assert(sizeof(oem_strings) == 5);

smbios_raw_info cached_info;
bool cached_info_filled;

template <typename EntryPoint>
const EntryPoint *find_entry_point(const EFI_GUID *guid, const char *anchor) {
    const auto *entry = static_cast<const EntryPoint *>(configuration_table_lookup(guid));
    if (!entry || memcmp(entry->anchor, anchor, sizeof(entry->anchor)) != 0 || entry->length > sizeof(*entry))
        return nullptr;
    return entry;
}

iovec find_table() {
    if (const auto *entry = find_entry_point<smbios3_entry_point>(&SMBIOS3_TABLE_GUID, "_SM3_"))
        return {pointer_to(entry->table_address), entry->table_size};
    if (const auto *entry = find_entry_point<smbios2_entry_point>(&SMBIOS_TABLE_GUID, "_SM_"))
        return {pointer_to(entry->table_address), entry->table_size};
    return {};
}

// Null at the empty string that ends a set, and at a string that runs out of the table.
const char *take_string(iovec *strings) {
    const char *string = string_at(*strings, 0);
    *strings = string ? slice_from(*strings, strnlen8(string) + 1) : iovec{};
    return string && *string ? string : nullptr;
}

iovec skip_strings(iovec strings) {
    // A structure without strings still has two NULs, so the first string never ends the set.
    take_string(&strings);
    while (take_string(&strings)) {
    }
    return strings;
}

template <typename Structure>
const Structure *find_structure(size_t *ret_left) {
    return reinterpret_cast<const Structure *>(
        smbios_find_structure(Structure::TYPE, sizeof(Structure), ret_left));
}

} // namespace

const smbios_header *smbios_find_structure(uint8_t type, size_t min_length, size_t *ret_left) {
    if (ret_left)
        *ret_left = 0;

    for (iovec rest = find_table();;) {
        const auto *header = record_at<smbios_header>(rest, 0);
        if (!header || header->type == END_OF_TABLE || header->length > rest.length)
            return nullptr;

        if (header->type == type) {
            if (header->length < min_length)
                return nullptr;
            if (ret_left)
                *ret_left = rest.length;
            return header;
        }
        rest = skip_strings(slice_from(rest, header->length));
    }
}

const char *smbios_get_string(const smbios_header *header, size_t number, size_t left) {
    ASSERT(header);
    ASSERT(left >= header->length);

    iovec strings = slice_from({header, left}, header->length);
    for (size_t i = 1; const char *string = take_string(&strings); i++)
        if (i == number)
            return string;
    return nullptr;
}

const char *smbios_find_oem_string(const char *name, const char *after) {
    ASSERT(name);

    size_t left = 0;
    const auto *type11 = find_structure<oem_strings>(&left);
    if (!type11)
        return nullptr;
    ASSERT(left >= type11->header.length);

    // From the end of the standard structure, whatever length this one claims.
    iovec strings = slice({type11, left}, sizeof(*type11), left - type11->header.length);
    while (const char *string = take_string(&strings)) {
        const char *value = startswith8(string, name);
        if (value && address_of(value) > address_of(after))
            return value;
    }
    return nullptr;
}

void smbios_raw_info_populate(smbios_raw_info *ret_info) {
    ASSERT(ret_info);

    *ret_info = {};
    size_t left = 0;
    if (const auto *system = find_structure<system_information>(&left)) {
        ret_info->system_manufacturer = smbios_get_string(&system->header, system->manufacturer, left);
        ret_info->system_product_name = smbios_get_string(&system->header, system->product_name, left);
        ret_info->system_sku_number = smbios_get_string(&system->header, system->sku_number, left);
        ret_info->system_family = smbios_get_string(&system->header, system->family, left);
    }
    if (const auto *board = find_structure<board_information>(&left)) {
        ret_info->board_product = smbios_get_string(&board->header, board->product, left);
        ret_info->board_manufacturer = smbios_get_string(&board->header, board->manufacturer, left);
    }
}

void smbios_raw_info_get_cached(smbios_raw_info *ret_info) {
    ASSERT(ret_info);

    if (!cached_info_filled) {
        smbios_raw_info_populate(&cached_info);
        cached_info_filled = true;
    }
    *ret_info = cached_info;
}

bool smbios_reports_vm() {
    const auto *bios = find_structure<bios_information>(nullptr);
    return bios && (bios->characteristics_extension_2 & BIOS_IS_VIRTUAL_MACHINE);
}

} // namespace fenrova
