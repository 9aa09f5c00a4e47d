// What the firmware knows about an image in memory.
#pragma once

#include "efi/device-path.hpp"
#include "efi/system-table.hpp"

namespace fenrova {

constexpr uint32_t EFI_LOADED_IMAGE_PROTOCOL_REVISION = 0x1000;

struct EFI_LOADED_IMAGE_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("5b1b31a1-9562-11d2-8e3f-00a0c969723b");

    uint32_t Revision;
    EFI_HANDLE ParentHandle;
    EFI_SYSTEM_TABLE *SystemTable;
    EFI_HANDLE DeviceHandle;
    const EFI_DEVICE_PATH *FilePath;
    void *Reserved;
    uint32_t LoadOptionsSize;
    const void *LoadOptions;
    void *ImageBase;
    uint64_t ImageSize;
    EFI_MEMORY_TYPE ImageCodeType;
    EFI_MEMORY_TYPE ImageDataType;
    unused_service Unload;
};
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96 &&
              offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64);

} // namespace fenrova
