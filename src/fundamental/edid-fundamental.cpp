#include "fundamental/edid-fundamental.hpp"

#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint8_t FIXED_PATTERN[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct edid_base_block {
    uint8_t fixed_pattern[8];
    be16 manufacturer_id;
    le16 product_code;
    le32 serial_number;
    uint8_t week, year, version, revision;
    uint8_t unread[108];
};
static_assert(sizeof(edid_base_block) == 128 && offsetof(edid_base_block, week) == 16);

} // namespace

int edid_parse_blob(iovec blob, edid_header *ret_header) {
    ASSERT(ret_header);

    if (blob.length < sizeof(edid_base_block))
        return EDID_INVALID;

    const auto *block = record_at<edid_base_block>(blob, 0);
    ASSERT_AS(block, "blob");
    if (memcmp(block->fixed_pattern, FIXED_PATTERN, sizeof(FIXED_PATTERN)) != 0)
        return EDID_INVALID;

    *ret_header = {
        {},          block->manufacturer_id, block->product_code, block->serial_number, block->week,
        block->year, block->version,         block->revision};
    copy_bytes(ret_header->fixed_pattern, FIXED_PATTERN, sizeof(FIXED_PATTERN));
    return 0;
}

int edid_get_panel_id(const edid_header *header, char16_t ret_panel[EDID_PANEL_ID_UNITS]) {
    constexpr unsigned LETTERS = 3, LETTER_BITS = 5, DIGITS = 4, DIGIT_BITS = 4;

    ASSERT_AS(header, "edid_header");

    char16_t id[EDID_PANEL_ID_UNITS] = {};
    for (unsigned i = 0; i < LETTERS; i++) {
        id[i] = u'A' - 1 + (header->manufacturer_id >> LETTER_BITS * (LETTERS - 1 - i) & 0x1F);
        if (id[i] > u'Z')
            return EDID_INVALID;
    }
    for (unsigned i = 0; i < DIGITS; i++)
        id[LETTERS + i] = LOWER_HEX_DIGITS[header->product_code >> DIGIT_BITS * (DIGITS - 1 - i) & 0xF];

    strcpy16(ret_panel, id);
    return 0;
}

} // namespace fenrova
