// The identification block of the connected display.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

inline constexpr EFI_GUID EFI_EDID_DISCOVERED_PROTOCOL_GUID =
    make_guid("1c0c34f6-d380-41fa-a049-8ad06c1a66aa");

struct EFI_EDID_DISCOVERED_PROTOCOL {
    static constexpr EFI_GUID GUID = EFI_EDID_DISCOVERED_PROTOCOL_GUID;

    uint32_t SizeOfEdid;
    const uint8_t *Edid;
};
static_assert(sizeof(EFI_EDID_DISCOVERED_PROTOCOL) == 16);

} // namespace fenrova
