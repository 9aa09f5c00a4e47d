// A source of one file that lies on no volume.
#pragma once

#include "efi/device-path.hpp"

namespace fenrova {

struct EFI_LOAD_FILE2_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("4006c0c1-fcb3-403e-996d-4a6c8724e06d");

    EFIAPI EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL *, const EFI_DEVICE_PATH *, BOOLEAN boot_policy,
                                  size_t *size, void *buffer);
};
static_assert(sizeof(EFI_LOAD_FILE2_PROTOCOL) == 8);

} // namespace fenrova
