#include "boot/devicetree/match.hpp"

#include "boot/util/firmware.hpp"
#include "efi/dt-fixup.hpp"
#include "fundamental/arithmetic.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint32_t FDT_MAGIC = 0xd00dfeed;
constexpr size_t FDT_WORD = sizeof(be32);

enum fdt_token : uint32_t {
    FDT_BEGIN_NODE = 1,
    FDT_END_NODE = 2,
    FDT_PROP = 3,
    FDT_NOP = 4,
    FDT_END = 9,
};

struct fdt_header {
    be32 magic;
    be32 totalsize;
    be32 off_dt_struct;
    be32 off_dt_strings;
    be32 unread[4];
    be32 size_dt_strings;
    be32 size_dt_struct;
};
static_assert(sizeof(fdt_header) == 40 && offsetof(fdt_header, size_dt_strings) == 32);

// Follows an FDT_PROP token. The value comes next, padded to whole words.
struct fdt_property {
    be32 length;
    be32 name_offset;
};
static_assert(sizeof(fdt_property) == 8);

bool is_word_aligned(size_t value) {
    return value % FDT_WORD == 0;
}

bool names_compatible(iovec strings, size_t name_offset) {
    constexpr char NAME[] = "compatible";
    return memcmp(slice(strings, name_offset, sizeof(NAME)).start, NAME, sizeof(NAME)) == 0;
}

// A node's properties come before its children, and every child has a name, so the walk stays in the root.
const char *find_root_compatible(iovec structure, iovec strings) {
    size_t offset = 0;
    while (const auto *token = record_at<be32>(structure, offset)) {
        offset += FDT_WORD;

        if (*token == FDT_BEGIN_NODE) {
            const auto *name = record_at<be32>(structure, offset);
            if (!name || *name != 0)
                return nullptr;
            offset += FDT_WORD;
        } else if (*token == FDT_PROP) {
            const auto *property = record_at<fdt_property>(structure, offset);
            if (!property)
                return nullptr;
            offset += sizeof(*property);

            if (names_compatible(strings, property->name_offset)) {
                const auto *value = record_at<char>(structure, offset, property->length);
                return value && property->length > 0 && value[property->length - 1] == '\0' ? value : nullptr;
            }
            offset += property->length + padding_to(property->length, FDT_WORD);
        } else if (*token != FDT_NOP) {
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace

const char *devicetree_get_compatible(const void *blob) {
    if (!is_word_aligned(address_of(blob)))
        return nullptr;
    ASSERT(blob);

    const auto *header = static_cast<const fdt_header *>(blob);
    size_t end = address_of(blob);
    if (header->magic != FDT_MAGIC || !checked_add(&end, header->totalsize))
        return nullptr;

    iovec whole = {blob, header->totalsize};
    iovec strings = slice(whole, header->off_dt_strings, header->size_dt_strings);
    iovec structure =
        slice(slice(whole, 0, header->off_dt_strings), header->off_dt_struct, header->size_dt_struct);
    if (!strings.start || !is_word_aligned(header->off_dt_struct) || !is_word_aligned(header->size_dt_struct))
        return nullptr;

    return find_root_compatible(structure, strings);
}

EFI_STATUS devicetree_match_by_compatible(iovec blob, const char *compatible) {
    ASSERT_AS(blob.start, "blob");

    const auto *header = record_at<fdt_header>(blob, 0);
    if (!header || header->totalsize > blob.length || !compatible)
        return EFI_INVALID_PARAMETER;

    const char *own = devicetree_get_compatible(header);
    if (!own)
        return EFI_INVALID_PARAMETER;
    return strncmp8(own, compatible) == 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS devicetree_match_firmware(iovec blob) {
    const void *table = configuration_table_lookup(&EFI_DTB_TABLE_GUID);
    const char *compatible = table ? devicetree_get_compatible(table) : nullptr;
    return compatible ? devicetree_match_by_compatible(blob, compatible) : EFI_UNSUPPORTED;
}

bool firmware_has_devicetree() {
    return configuration_table_lookup(&EFI_DTB_TABLE_GUID) != nullptr;
}

} // namespace fenrova
