// The scalar types, statuses and GUIDs that every UEFI interface is made of.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Both conventions are spelled out because each is the default of one of our two builds.
#define EFIAPI __attribute__((ms_abi))
#define SYSV_ABI __attribute__((sysv_abi))

namespace fenrova {

// Not `bool`: the firmware may hand us any byte.
using BOOLEAN = uint8_t;
using EFI_HANDLE = void *;
using EFI_EVENT = void *;
using EFI_PHYSICAL_ADDRESS = uint64_t;
using EFI_LBA = uint64_t;

constexpr uint64_t EFI_ERROR_BIT = uint64_t{1} << 63;

// The attribute is on the type, so that the firmware's own functions are covered too.
enum [[nodiscard]] EFI_STATUS : uint64_t;
enum EFI_STATUS : uint64_t {
    EFI_SUCCESS = 0,
    EFI_LOAD_ERROR = EFI_ERROR_BIT | 1,
    EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2,
    EFI_UNSUPPORTED = EFI_ERROR_BIT | 3,
    EFI_BAD_BUFFER_SIZE = EFI_ERROR_BIT | 4,
    EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5,
    EFI_NOT_READY = EFI_ERROR_BIT | 6,
    EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7,
    EFI_WRITE_PROTECTED = EFI_ERROR_BIT | 8,
    EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9,
    EFI_NOT_FOUND = EFI_ERROR_BIT | 14,
    EFI_ACCESS_DENIED = EFI_ERROR_BIT | 15,
    EFI_TIMEOUT = EFI_ERROR_BIT | 18,
    EFI_ALREADY_STARTED = EFI_ERROR_BIT | 20,
    EFI_ABORTED = EFI_ERROR_BIT | 21,
    EFI_PROTOCOL_ERROR = EFI_ERROR_BIT | 24,
    EFI_INCOMPATIBLE_VERSION = EFI_ERROR_BIT | 25,
    EFI_SECURITY_VIOLATION = EFI_ERROR_BIT | 26,
    EFI_CRC_ERROR = EFI_ERROR_BIT | 27,
};

// Packed, because GUIDs also stand at odd offsets in device paths and files.
struct [[gnu::packed]] EFI_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool operator==(const EFI_GUID &) const = default;
};
static_assert(sizeof(EFI_GUID) == 16 && offsetof(EFI_GUID, Data4) == 8);

// Takes a GUID in its published lower-case form, so that it can be checked by eye and found by search.
constexpr EFI_GUID make_guid(const char (&text)[37]) {
    const char *next = text;
    auto digits = [&next](int count) {
        uint32_t value = 0;
        for (next += *next == '-'; count > 0; count--, next++)
            value = value * 16 + (*next <= '9' ? *next - '0' : *next - 'a' + 10);
        return value;
    };

    EFI_GUID guid = {digits(8), static_cast<uint16_t>(digits(4)), static_cast<uint16_t>(digits(4)), {}};
    for (uint8_t &byte : guid.Data4)
        byte = static_cast<uint8_t>(digits(2));
    return guid;
}

enum EFI_MEMORY_TYPE : uint32_t {
    EfiLoaderCode = 1,
    EfiLoaderData = 2,
    EfiBootServicesCode = 3,
    EfiRuntimeServicesCode = 5,
    EfiACPIReclaimMemory = 9,
};

struct EFI_TABLE_HEADER {
    uint64_t Signature;
    uint32_t Revision;
    uint32_t HeaderSize;
    uint32_t CRC32;
    uint32_t Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24 && offsetof(EFI_TABLE_HEADER, Revision) == 8);

struct EFI_TIME {
    uint16_t Year;
    uint8_t Month, Day, Hour, Minute, Second, Pad1;
    uint32_t Nanosecond;
    int16_t TimeZone;
    uint8_t Daylight, Pad2;
};
static_assert(sizeof(EFI_TIME) == 16 && offsetof(EFI_TIME, Nanosecond) == 8);

// Holds the place of a table member that we never call, and cannot be called by mistake.
using unused_service = const void *;

} // namespace fenrova
