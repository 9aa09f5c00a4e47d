// Device paths: runs of unaligned nodes, each with its own length, closed by an End node.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

constexpr uint8_t MESSAGING_DEVICE_PATH = 0x03;
constexpr uint8_t MSG_URI_DP = 0x18;

constexpr uint8_t MEDIA_DEVICE_PATH = 0x04;
constexpr uint8_t MEDIA_HARDDRIVE_DP = 0x01;
constexpr uint8_t MEDIA_VENDOR_DP = 0x03;
constexpr uint8_t MEDIA_FILEPATH_DP = 0x04;
constexpr uint8_t MEDIA_PIWG_FW_VOL_DP = 0x07;

constexpr uint8_t END_DEVICE_PATH_TYPE = 0x7F;
constexpr uint8_t END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;
constexpr uint8_t END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;

struct [[gnu::packed]] EFI_DEVICE_PATH {
    static constexpr EFI_GUID GUID = make_guid("09576e91-6d3f-11d2-8e39-00a0c969723b");

    uint8_t Type;
    uint8_t SubType;
    uint16_t Length;
};
static_assert(sizeof(EFI_DEVICE_PATH) == 4 && offsetof(EFI_DEVICE_PATH, Length) == 2);

using EFI_DEVICE_PATH_PROTOCOL = EFI_DEVICE_PATH;

inline constexpr EFI_DEVICE_PATH END_ENTIRE_NODE = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4};

// A node's default header says which nodes its structure describes.
struct [[gnu::packed]] VENDOR_DEVICE_PATH {
    EFI_DEVICE_PATH Header = {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH)};
    EFI_GUID Guid;
};
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);

constexpr uint8_t MBR_TYPE_GPT = 2;
constexpr uint8_t SIGNATURE_TYPE_GUID = 2;

struct [[gnu::packed]] HARDDRIVE_DEVICE_PATH {
    EFI_DEVICE_PATH Header = {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_DEVICE_PATH)};
    uint32_t PartitionNumber;
    uint64_t PartitionStart;
    uint64_t PartitionSize;
    EFI_GUID Signature;
    uint8_t MBRType;
    uint8_t SignatureType;
};
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42 && offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24);

} // namespace fenrova
