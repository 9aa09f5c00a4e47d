// Volumes, and the files and directories on them.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

inline constexpr EFI_GUID EFI_FILE_INFO_ID = make_guid("09576e92-6d3f-11d2-8e39-00a0c969723b");

constexpr uint64_t EFI_FILE_MODE_READ = 0x01;
constexpr uint64_t EFI_FILE_MODE_WRITE = 0x02;

constexpr uint64_t EFI_FILE_READ_ONLY = 0x01;
constexpr uint64_t EFI_FILE_DIRECTORY = 0x10;

struct EFI_FILE_INFO {
    uint64_t Size;
    uint64_t FileSize;
    uint64_t PhysicalSize;
    EFI_TIME CreateTime;
    EFI_TIME LastAccessTime;
    EFI_TIME ModificationTime;
    uint64_t Attribute;
    char16_t FileName[];
};
static_assert(sizeof(EFI_FILE_INFO) == 80 && offsetof(EFI_FILE_INFO, Attribute) == 72);

struct EFI_FILE_PROTOCOL {
    using This = EFI_FILE_PROTOCOL *;

    uint64_t Revision;
    EFIAPI EFI_STATUS (*Open)(This, EFI_FILE_PROTOCOL **, const char16_t *name, uint64_t mode,
                              uint64_t attributes);
    EFIAPI EFI_STATUS (*Close)(This);
    unused_service Delete;
    EFIAPI EFI_STATUS (*Read)(This, size_t *size, void *buffer);
    EFIAPI EFI_STATUS (*Write)(This, size_t *size, const void *buffer);
    unused_service GetPosition;
    EFIAPI EFI_STATUS (*SetPosition)(This, uint64_t position);
    EFIAPI EFI_STATUS (*GetInfo)(This, const EFI_GUID *type, size_t *size, void *buffer);
    unused_service SetInfo;
    EFIAPI EFI_STATUS (*Flush)(This);
};
static_assert(sizeof(EFI_FILE_PROTOCOL) == 88 && offsetof(EFI_FILE_PROTOCOL, GetInfo) == 64);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("964e5b22-6459-11d2-8e39-00a0c969723b");

    uint64_t Revision;
    EFIAPI EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **root);
};
static_assert(sizeof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL) == 16);

} // namespace fenrova
