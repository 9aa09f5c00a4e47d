// Computer hardware IDs: name-based GUIDs over chosen sets of a machine's identifying strings.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

enum chid_field : unsigned {
    CHID_FIELD_MANUFACTURER,
    CHID_FIELD_FAMILY,
    CHID_FIELD_PRODUCT_NAME,
    CHID_FIELD_PRODUCT_SKU,
    CHID_FIELD_BOARD_MANUFACTURER,
    CHID_FIELD_BOARD_PRODUCT,
    CHID_FIELD_BIOS_VENDOR,
    CHID_FIELD_BIOS_VERSION,
    CHID_FIELD_BIOS_MAJOR,
    CHID_FIELD_BIOS_MINOR,
    CHID_FIELD_ENCLOSURE_TYPE,
    CHID_FIELD_PANEL_ID,
    CHID_FIELD_COUNT,
};

// The fifteen published sets of fields, then three that include the display panel.
constexpr size_t CHID_TYPE_COUNT = 18;

// A type that needs a null field comes out as the zero GUID. An empty field takes part like any other.
void chid_compute_all(const char16_t *const fields[CHID_FIELD_COUNT], EFI_GUID ret_chids[CHID_TYPE_COUNT]);

} // namespace fenrova
