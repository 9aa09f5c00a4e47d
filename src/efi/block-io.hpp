// Disks and partitions as runs of blocks.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

struct EFI_BLOCK_IO_MEDIA {
    uint32_t MediaId;
    BOOLEAN RemovableMedia;
    BOOLEAN MediaPresent;
    BOOLEAN LogicalPartition;
    BOOLEAN ReadOnly;
    BOOLEAN WriteCaching;
    uint32_t BlockSize;
    uint32_t IoAlign;
    EFI_LBA LastBlock;
};
static_assert(sizeof(EFI_BLOCK_IO_MEDIA) == 32 && offsetof(EFI_BLOCK_IO_MEDIA, BlockSize) == 12);

struct EFI_BLOCK_IO_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("964e5b21-6459-11d2-8e39-00a0c969723b");

    uint64_t Revision;
    EFI_BLOCK_IO_MEDIA *Media;
    unused_service Reset;
    EFIAPI EFI_STATUS (*ReadBlocks)(EFI_BLOCK_IO_PROTOCOL *, uint32_t media_id, EFI_LBA, size_t size,
                                    void *buffer);
};
static_assert(sizeof(EFI_BLOCK_IO_PROTOCOL) == 32);

} // namespace fenrova
