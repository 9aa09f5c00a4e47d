#include "boot/chid.hpp"

#include "boot/edid.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/smbios.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/chid-fundamental.hpp"

namespace fenrova {
namespace {

// Most specific first. The other types need fields that we never fill, or would match a whole product range.
constexpr uint8_t chid_match_priority[] = {17, 16, 15, 3, 6, 8, 10, 4, 5, 7, 9, 11};

void compute_machine_chids(EFI_GUID ret_chids[CHID_TYPE_COUNT]) {
    smbios_raw_info info = {};
    smbios_raw_info_get_cached(&info);

    pool_ptr<char16_t> texts[CHID_FIELD_COUNT];
    texts[CHID_FIELD_MANUFACTURER] = smbios_field_to_chid_string(info.system_manufacturer);
    texts[CHID_FIELD_FAMILY] = smbios_field_to_chid_string(info.system_family);
    texts[CHID_FIELD_PRODUCT_NAME] = smbios_field_to_chid_string(info.system_product_name);
    texts[CHID_FIELD_PRODUCT_SKU] = smbios_field_to_chid_string(info.system_sku_number);
    texts[CHID_FIELD_BOARD_MANUFACTURER] = smbios_field_to_chid_string(info.board_manufacturer);
    texts[CHID_FIELD_BOARD_PRODUCT] = smbios_field_to_chid_string(info.board_product);
    (void) edid_get_discovered_panel_id(&texts[CHID_FIELD_PANEL_ID]);

    const char16_t *fields[CHID_FIELD_COUNT];
    for (size_t i = 0; i < CHID_FIELD_COUNT; i++)
        fields[i] = texts[i].get();
    chid_compute_all(fields, ret_chids);
}

EFI_STATUS count_records(iovec hwids, size_t *ret_count) {
    // A record that ends with the section leaves no room for its string, and is not counted.
    iovec list = slice(hwids, 0, max<size_t>(hwids.length, 1) - 1);

    size_t count = 0;
    for (; const auto *record = record_at<hwids_record>(list, count * sizeof(hwids_record)); count++) {
        if (record->type_word == 0)
            break;
        if (uint32_t type = hwids_record_type(record);
            type != HWIDS_TYPE_DEVICETREE && type != HWIDS_TYPE_FIRMWARE)
            return EFI_UNSUPPORTED;
    }

    *ret_count = count;
    return EFI_SUCCESS;
}

} // namespace

pool_ptr<char16_t> smbios_field_to_chid_string(const char *field) {
    const char *start = field ? field : "";
    while (*start == ' ')
        start++;
    while (*start == '0')
        start++;

    size_t length = strnlen8(start);
    while (length > 0 && start[length - 1] == ' ')
        length--;
    return xstrn8_to_16(start, length);
}

EFI_STATUS chid_match(iovec hwids, uint32_t match_type, const hwids_record **ret_device) {
    ASSERT_AS(hwids.start, "hwids");

    EFI_GUID chids[CHID_TYPE_COUNT];
    compute_machine_chids(chids);

    size_t count = 0;
    if (auto status = count_records(hwids, &count); status != EFI_SUCCESS)
        return status;

    // An ID that this machine lacks is the zero GUID, so a record with that one acts as a wildcard.
    for (uint8_t type : chid_match_priority) {
        for (size_t i = 0; i < count; i++) {
            const auto *record = record_at<hwids_record>(hwids, i * sizeof(hwids_record));
            if (hwids_record_type(record) == match_type && record->chid == chids[type]) {
                *ret_device = record;
                return EFI_SUCCESS;
            }
        }
    }
    return EFI_NOT_FOUND;
}

} // namespace fenrova
