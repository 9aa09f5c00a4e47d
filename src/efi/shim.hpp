// The two protocols by which shim offers to verify images.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

struct SHIM_LOCK {
    static constexpr EFI_GUID GUID = make_guid("605dab50-e046-4300-abb6-3dd810dd8b23");

    // Unlike any firmware protocol, this one follows the System V convention.
    SYSV_ABI EFI_STATUS (*Verify)(const void *image, uint32_t size);
};
static_assert(sizeof(SHIM_LOCK) == 8);

inline constexpr EFI_GUID shim_image_loader_guid = make_guid("1f492041-fadb-4e59-9e57-7cafe73a55ab");

// Only its presence matters: a shim that offers it has taken over LoadImage itself.
struct SHIM_IMAGE_LOADER {
    static constexpr EFI_GUID GUID = shim_image_loader_guid;
};

} // namespace fenrova
