// The identity of a display panel, from its EDID base block.
#pragma once

#include "fundamental/bytes.hpp"

namespace fenrova {

// What both functions return in place of 0 for input that they cannot use.
constexpr int EDID_INVALID = -22;

// Three letters, four hexadecimal digits and a NUL.
constexpr size_t EDID_PANEL_ID_UNITS = 8;

// In host byte order.
struct edid_header {
    uint8_t fixed_pattern[8];
    uint16_t manufacturer_id;
    uint16_t product_code;
    uint32_t serial_number;
    uint8_t week;
    uint8_t year;
    uint8_t version;
    uint8_t revision;
};

[[nodiscard]] int edid_parse_blob(iovec blob, edid_header *ret_header);
[[nodiscard]] int edid_get_panel_id(const edid_header *header, char16_t ret_panel[EDID_PANEL_ID_UNITS]);

} // namespace fenrova
