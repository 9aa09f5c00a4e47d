#include "fundamental/chid-fundamental.hpp"

#include "fundamental/bytes.hpp"
#include "fundamental/sha1-fundamental.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint32_t MANUFACTURER = 1U << CHID_FIELD_MANUFACTURER;
constexpr uint32_t FAMILY = 1U << CHID_FIELD_FAMILY;
constexpr uint32_t PRODUCT = 1U << CHID_FIELD_PRODUCT_NAME;
constexpr uint32_t SKU = 1U << CHID_FIELD_PRODUCT_SKU;
constexpr uint32_t BOARD = 1U << CHID_FIELD_BOARD_MANUFACTURER | 1U << CHID_FIELD_BOARD_PRODUCT;
constexpr uint32_t BIOS = 1U << CHID_FIELD_BIOS_VENDOR | 1U << CHID_FIELD_BIOS_VERSION |
                          1U << CHID_FIELD_BIOS_MAJOR | 1U << CHID_FIELD_BIOS_MINOR;
constexpr uint32_t ENCLOSURE = 1U << CHID_FIELD_ENCLOSURE_TYPE;
constexpr uint32_t PANEL = 1U << CHID_FIELD_PANEL_ID;

constexpr uint32_t chid_type_masks[CHID_TYPE_COUNT] = {
    MANUFACTURER | FAMILY | PRODUCT | SKU | BIOS,  // 0
    MANUFACTURER | FAMILY | PRODUCT | BIOS,        // 1
    MANUFACTURER | PRODUCT | BIOS,                 // 2
    MANUFACTURER | FAMILY | PRODUCT | SKU | BOARD, // 3
    MANUFACTURER | FAMILY | PRODUCT | SKU,         // 4
    MANUFACTURER | FAMILY | PRODUCT,               // 5
    MANUFACTURER | SKU | BOARD,                    // 6
    MANUFACTURER | SKU,                            // 7
    MANUFACTURER | PRODUCT | BOARD,                // 8
    MANUFACTURER | PRODUCT,                        // 9
    MANUFACTURER | FAMILY | BOARD,                 // 10
    MANUFACTURER | FAMILY,                         // 11
    MANUFACTURER | ENCLOSURE,                      // 12
    MANUFACTURER | BOARD,                          // 13
    MANUFACTURER,                                  // 14
    MANUFACTURER | FAMILY | PRODUCT | PANEL,       // 15
    MANUFACTURER | FAMILY | PANEL,                 // 16
    MANUFACTURER | SKU | PANEL,                    // 17
};

constexpr uint8_t CHID_NAMESPACE[16] = {0x70, 0xff, 0xd8, 0x12, 0x4c, 0x7f, 0x4c, 0x7d};

// RFC 4122, version 5.
EFI_GUID guid_from_digest(const uint8_t digest[SHA1_DIGEST_SIZE]) {
    iovec bytes = {digest, SHA1_DIGEST_SIZE};
    EFI_GUID guid = {*record_at<be32>(bytes, 0), *record_at<be16>(bytes, 4), *record_at<be16>(bytes, 6), {}};
    copy_bytes(guid.Data4, digest + 8, sizeof(guid.Data4));

    guid.Data3 = (guid.Data3 & 0x0FFF) | 0x5000;
    guid.Data4[0] = (guid.Data4[0] & 0x3F) | 0x80;
    return guid;
}

EFI_GUID compute_chid(const char16_t *const fields[CHID_FIELD_COUNT], uint32_t mask) {
    if (mask == 0)
        return {};

    sha1_context ctx;
    sha1_init_ctx(&ctx);
    sha1_process_bytes(CHID_NAMESPACE, sizeof(CHID_NAMESPACE), &ctx);

    for (unsigned field = 0; field < CHID_FIELD_COUNT; field++) {
        if (!(mask & 1U << field))
            continue;
        if (!fields[field])
            return {};

        if (field != CHID_FIELD_MANUFACTURER)
            sha1_process_bytes(u"&", sizeof(char16_t), &ctx);
        sha1_process_bytes(fields[field], strnlen16(fields[field]) * sizeof(char16_t), &ctx);
    }

    uint8_t digest[SHA1_DIGEST_SIZE];
    return guid_from_digest(sha1_finalize_ctx(&ctx, digest));
}

} // namespace

void chid_compute_all(const char16_t *const fields[CHID_FIELD_COUNT], EFI_GUID ret_chids[CHID_TYPE_COUNT]) {
    for (size_t type = 0; type < CHID_TYPE_COUNT; type++)
        ret_chids[type] = compute_chid(fields, chid_type_masks[type]);
}

} // namespace fenrova
