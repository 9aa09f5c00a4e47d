// The firmware's rendering of device paths.
#pragma once

#include "efi/device-path.hpp"

namespace fenrova {

struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("8b843e20-8132-4852-90cc-551a4e4a7f1c");

    unused_service ConvertDeviceNodeToText;
    EFIAPI char16_t *(*ConvertDevicePathToText)(const EFI_DEVICE_PATH *, BOOLEAN display_only,
                                                BOOLEAN allow_shortcuts);
};
static_assert(sizeof(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL) == 16);

} // namespace fenrova
