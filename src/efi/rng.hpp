// The firmware's random number generator.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

struct EFI_RNG_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("3152bca5-eade-433d-862e-c01cdc291f44");

    unused_service GetInfo;
    EFIAPI EFI_STATUS (*GetRNG)(EFI_RNG_PROTOCOL *, const EFI_GUID *algorithm, size_t size, void *buffer);
};
static_assert(sizeof(EFI_RNG_PROTOCOL) == 16);

} // namespace fenrova
