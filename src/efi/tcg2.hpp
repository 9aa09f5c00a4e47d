// The TPM 2.0 and its event log.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

constexpr uint32_t EV_EVENT_TAG = 6;
constexpr uint32_t EV_IPL = 13;
constexpr uint16_t EFI_TCG2_EVENT_HEADER_VERSION = 1;

using EFI_TCG2_EVENT_ALGORITHM_BITMAP = uint32_t;

struct EFI_TCG2_VERSION {
    uint8_t Major, Minor;
};

struct EFI_TCG2_BOOT_SERVICE_CAPABILITY {
    uint8_t Size;
    EFI_TCG2_VERSION StructureVersion;
    EFI_TCG2_VERSION ProtocolVersion;
    EFI_TCG2_EVENT_ALGORITHM_BITMAP HashAlgorithmBitmap;
    uint32_t SupportedEventLogs;
    BOOLEAN TPMPresentFlag;
    uint16_t MaxCommandSize;
    uint16_t MaxResponseSize;
    uint32_t ManufacturerID;
    uint32_t NumberOfPcrBanks;
    EFI_TCG2_EVENT_ALGORITHM_BITMAP ActivePcrBanks;
};
static_assert(sizeof(EFI_TCG2_BOOT_SERVICE_CAPABILITY) == 36);
static_assert(offsetof(EFI_TCG2_BOOT_SERVICE_CAPABILITY, TPMPresentFlag) == 16);

// Where structure version 1.0, which was laid out differently, has its presence flag.
constexpr size_t TCG2_CAPABILITY_1_0_PRESENT_OFFSET = 10;

struct [[gnu::packed]] EFI_TCG2_EVENT_HEADER {
    uint32_t HeaderSize;
    uint16_t HeaderVersion;
    uint32_t PCRIndex; // `MrIndex` in a confidential-computing event
    uint32_t EventType;
};
static_assert(sizeof(EFI_TCG2_EVENT_HEADER) == 14 && offsetof(EFI_TCG2_EVENT_HEADER, PCRIndex) == 6);

struct [[gnu::packed]] EFI_TCG2_EVENT {
    uint32_t Size;
    EFI_TCG2_EVENT_HEADER Header;
    uint8_t Event[];
};
static_assert(sizeof(EFI_TCG2_EVENT) == 18);

// Followed by `taggedEventData`.
struct TCG_PCClientTaggedEvent {
    uint32_t taggedEventID;
    uint32_t taggedEventDataSize;
};
static_assert(sizeof(TCG_PCClientTaggedEvent) == 8);

struct EFI_TCG2_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("607f766c-7455-42be-930b-e4d76db2720f");
    using This = EFI_TCG2_PROTOCOL *;

    EFIAPI EFI_STATUS (*GetCapability)(This, EFI_TCG2_BOOT_SERVICE_CAPABILITY *);
    unused_service GetEventLog;
    EFIAPI EFI_STATUS (*HashLogExtendEvent)(This, uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t size,
                                            EFI_TCG2_EVENT *);
    unused_service SubmitCommand;

    // Version 1.0 has the same GUID, but ends here.
    EFIAPI EFI_STATUS (*GetActivePcrBanks)(This, EFI_TCG2_EVENT_ALGORITHM_BITMAP *);
};
static_assert(sizeof(EFI_TCG2_PROTOCOL) == 40);

} // namespace fenrova
