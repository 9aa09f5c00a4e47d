// The runtime services table, and the vendors and attributes of variables.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE = make_guid("8be4df61-93ca-11d2-aa0d-00e098032b8c");
inline constexpr EFI_GUID EFI_IMAGE_SECURITY_DATABASE_GUID =
    make_guid("d719b2cb-3d3a-4596-a3bc-dad00e67656f");
inline constexpr EFI_GUID EFI_CUSTOM_MODE_ENABLE_GUID = make_guid("c076ec0c-7028-4399-a072-71ee5c448b9f");

constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x01;
constexpr uint32_t EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x02;
constexpr uint32_t EFI_VARIABLE_RUNTIME_ACCESS = 0x04;
constexpr uint32_t EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x20;

enum EFI_RESET_TYPE : uint32_t {
    EfiResetCold = 0,
    EfiResetShutdown = 2,
};

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    EFIAPI EFI_STATUS (*GetTime)(EFI_TIME *, void *capabilities);
    unused_service SetTime, GetWakeupTime, SetWakeupTime, SetVirtualAddressMap, ConvertPointer;
    EFIAPI EFI_STATUS (*GetVariable)(const char16_t *name, const EFI_GUID *vendor, uint32_t *attributes,
                                     size_t *size, void *data);
    unused_service GetNextVariableName;
    EFIAPI EFI_STATUS (*SetVariable)(const char16_t *name, const EFI_GUID *vendor, uint32_t attributes,
                                     size_t size, const void *data);
    unused_service GetNextHighMonotonicCount;
    EFIAPI void (*ResetSystem)(EFI_RESET_TYPE, EFI_STATUS, size_t size, const void *data);
};
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 112 && offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 72);

} // namespace fenrova
