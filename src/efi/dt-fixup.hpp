// The devicetree configuration table, and the firmware's chance to amend a devicetree.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

inline constexpr EFI_GUID EFI_DTB_TABLE_GUID = make_guid("b1b621d5-f19c-41a5-830b-d9152c69aae0");

constexpr uint32_t EFI_DT_APPLY_FIXUPS = 0x1;
constexpr uint32_t EFI_DT_RESERVE_MEMORY = 0x2;

struct EFI_DT_FIXUP_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("e617d64c-fe08-46da-f4dc-bbd5870c7300");

    uint64_t Revision;
    EFIAPI EFI_STATUS (*Fixup)(EFI_DT_FIXUP_PROTOCOL *, void *blob, size_t *room, uint32_t flags);
};
static_assert(sizeof(EFI_DT_FIXUP_PROTOCOL) == 16);

} // namespace fenrova
