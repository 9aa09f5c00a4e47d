// The measurement registers of a confidential virtual machine.
#pragma once

#include "efi/tcg2.hpp"

namespace fenrova {

constexpr uint32_t EFI_CC_EVENT_LOG_FORMAT_TCG_2 = 0x2;

using EFI_CC_EVENT = EFI_TCG2_EVENT;

struct EFI_CC_BOOT_SERVICE_CAPABILITY {
    uint8_t Size;
    EFI_TCG2_VERSION StructureVersion;
    EFI_TCG2_VERSION ProtocolVersion;
    uint32_t HashAlgorithmBitmap;
    uint32_t SupportedEventLogs;
    uint8_t CcType, CcSubType;
};
static_assert(sizeof(EFI_CC_BOOT_SERVICE_CAPABILITY) == 20);
static_assert(offsetof(EFI_CC_BOOT_SERVICE_CAPABILITY, SupportedEventLogs) == 12);

struct EFI_CC_MEASUREMENT_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("96751a3d-72f4-41a6-a794-ed5d0e67ae6b");
    using This = EFI_CC_MEASUREMENT_PROTOCOL *;

    EFIAPI EFI_STATUS (*GetCapability)(This, EFI_CC_BOOT_SERVICE_CAPABILITY *);
    unused_service GetEventLog;
    EFIAPI EFI_STATUS (*HashLogExtendEvent)(This, uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t size,
                                            EFI_CC_EVENT *);
    EFIAPI EFI_STATUS (*MapPcrToMrIndex)(This, uint32_t pcr, uint32_t *mr_index);
};
static_assert(sizeof(EFI_CC_MEASUREMENT_PROTOCOL) == 32);

} // namespace fenrova
