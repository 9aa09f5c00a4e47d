// The two functions that the firmware's image loader asks before it accepts an image.
#pragma once

#include "efi/device-path.hpp"

namespace fenrova {

struct EFI_SECURITY_ARCH_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("a46423e3-4617-49f1-b9ff-d1bfa9115839");

    EFIAPI EFI_STATUS (*FileAuthenticationState)(const EFI_SECURITY_ARCH_PROTOCOL *,
                                                 uint32_t authentication_status, const EFI_DEVICE_PATH *);
};
static_assert(sizeof(EFI_SECURITY_ARCH_PROTOCOL) == 8);

struct EFI_SECURITY2_ARCH_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("94ab2f58-1438-4ef1-9152-18941a3a0e68");

    EFIAPI EFI_STATUS (*FileAuthentication)(const EFI_SECURITY2_ARCH_PROTOCOL *, const EFI_DEVICE_PATH *,
                                            const void *image, size_t size, BOOLEAN boot_policy);
};
static_assert(sizeof(EFI_SECURITY2_ARCH_PROTOCOL) == 8);

} // namespace fenrova
