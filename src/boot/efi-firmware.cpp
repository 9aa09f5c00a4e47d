#include "boot/efi-firmware.hpp"

#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint32_t EFIFW_MAGIC = 0xfeeddead;
constexpr size_t EFIFW_ALIGNMENT = 8;

struct efifw_blob_header {
    le32 magic;
    le32 header_len; // the id follows the header, and the payload the id
    le32 fwid_len;   // with its NUL
    le32 payload_len;
};
static_assert(sizeof(efifw_blob_header) == 16 && offsetof(efifw_blob_header, fwid_len) == 8);

// Null for a malformed blob.
const char *get_fwid(iovec blob) {
    const auto *header = record_at<efifw_blob_header>(blob, 0);
    if (!header || address_of(header) % EFIFW_ALIGNMENT != 0 || header->magic != EFIFW_MAGIC)
        return nullptr;
    if (header->header_len < sizeof(*header) ||
        !lies_inside(blob, header->header_len, size_t{header->fwid_len} + header->payload_len))
        return nullptr;

    const char *id = string_at(slice(blob, header->header_len, header->fwid_len), 0);
    return strnlen8(id) + 1 == header->fwid_len ? id : nullptr;
}

} // namespace

EFI_STATUS efi_firmware_match_by_fwid(iovec blob, const char *fwid) {
    ASSERT_AS(blob.start, "blob");
    ASSERT(fwid);

    const char *id = get_fwid(blob);
    if (!id)
        return EFI_INVALID_PARAMETER;
    return strncmp8(id, fwid) == 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

} // namespace fenrova
