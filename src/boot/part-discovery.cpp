#include "boot/part-discovery.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/util/firmware.hpp"
#include "efi/block-io.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr size_t SECTOR_SIZE = 512;
constexpr EFI_LBA PRIMARY_HEADER_LBA = 1;
constexpr uint32_t GPT_REVISION = 0x00010000;
constexpr uint32_t GPT_ENTRIES_MAX = 1024;

// The usual array has 16 KiB. A header can claim terabytes, and allocating those would halt the machine.
constexpr size_t GPT_ARRAY_SIZE_MAX = size_t{4} << 20;

struct gpt_header {
    char Signature[8];
    le32 Revision;
    le32 HeaderSize;
    le32 HeaderCRC32;
    le32 Reserved;
    le64 MyLBA;
    le64 AlternateLBA;
    uint8_t unread[32];
    le64 PartitionEntryLBA;
    le32 NumberOfPartitionEntries;
    le32 SizeOfPartitionEntry;
    le32 PartitionEntryArrayCRC32;
};
static_assert(sizeof(gpt_header) == 92 && offsetof(gpt_header, PartitionEntryLBA) == 72);

struct gpt_entry {
    EFI_GUID PartitionTypeGUID;
    EFI_GUID UniquePartitionGUID;
    le64 StartingLBA;
    le64 EndingLBA;
    uint8_t unread[80];
};
static_assert(sizeof(gpt_entry) == 128 && offsetof(gpt_entry, StartingLBA) == 32);

// A disk reads whole blocks only, and may ask for a better aligned buffer than the pool gives.
EFI_STATUS read_disk(EFI_BLOCK_IO_PROTOCOL *disk, EFI_LBA lba, size_t size, page_allocation *buffer) {
    size += padding_to(size, max<size_t>(disk->Media->BlockSize, SECTOR_SIZE));
    *buffer = xmalloc_pages(AllocateAnyPages, EfiLoaderData, pages_for(size), 0);
    return disk->ReadBlocks(disk, disk->Media->MediaId, lba, size, buffer->data());
}

bool crc_matches(iovec bytes, uint32_t expected) {
    uint32_t crc = 0;
    return BS->CalculateCrc32(bytes.start, bytes.length, &crc) == EFI_SUCCESS && crc == expected;
}

// `header` is the start of a whole sector.
bool header_is_sound(gpt_header *header, EFI_LBA lba) {
    if (memcmp(header->Signature, "EFI PART", sizeof(header->Signature)) != 0 ||
        header->HeaderSize < sizeof(*header) || header->HeaderSize > SECTOR_SIZE ||
        header->Revision != GPT_REVISION)
        return false;

    uint32_t crc = header->HeaderCRC32;
    header->HeaderCRC32 = 0;
    bool intact = crc_matches({header, header->HeaderSize}, crc);
    header->HeaderCRC32 = crc;

    return intact && header->MyLBA == lba && header->SizeOfPartitionEntry % sizeof(gpt_entry) == 0 &&
           header->NumberOfPartitionEntries > 0 && header->NumberOfPartitionEntries <= GPT_ENTRIES_MAX;
}

EFI_STATUS find_entry(const EFI_GUID *type, iovec entries, size_t entry_size,
                      HARDDRIVE_DEVICE_PATH *ret_node) {
    for (uint32_t i = 0; const auto *entry = record_at<gpt_entry>(entries, i * entry_size); i++) {
        if (entry->PartitionTypeGUID != *type || entry->EndingLBA < entry->StartingLBA)
            continue;

        *ret_node = {
            .PartitionNumber = i + 1,
            .PartitionStart = entry->StartingLBA,
            .PartitionSize = entry->EndingLBA - entry->StartingLBA + 1,
            .Signature = entry->UniquePartitionGUID,
            .MBRType = MBR_TYPE_GPT,
            .SignatureType = SIGNATURE_TYPE_GUID,
        };
        return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

// EFI_NOT_FOUND ends the search. After any other error, another copy of the table may still serve.
EFI_STATUS try_gpt(const EFI_GUID *type, EFI_BLOCK_IO_PROTOCOL *disk, EFI_LBA lba, EFI_LBA *ret_alternate,
                   HARDDRIVE_DEVICE_PATH *ret_node) {
    page_allocation sector;
    if (auto status = read_disk(disk, lba, SECTOR_SIZE, &sector); status != EFI_SUCCESS)
        return status;

    auto *header = reinterpret_cast<gpt_header *>(sector.data());
    if (ret_alternate)
        *ret_alternate = header->AlternateLBA;
    if (!header_is_sound(header, lba))
        return EFI_NOT_FOUND;

    size_t array_size = size_t{header->NumberOfPartitionEntries} * header->SizeOfPartitionEntry;
    if (array_size == 0 || array_size > GPT_ARRAY_SIZE_MAX)
        return EFI_BAD_BUFFER_SIZE;

    page_allocation array;
    if (auto status = read_disk(disk, header->PartitionEntryLBA, array_size, &array); status != EFI_SUCCESS)
        return status;

    iovec entries = {array.data(), array_size};
    if (!crc_matches(entries, header->PartitionEntryArrayCRC32))
        return EFI_CRC_ERROR;

    return find_entry(type, entries, header->SizeOfPartitionEntry, ret_node);
}

bool find_partition(const EFI_GUID *type, EFI_BLOCK_IO_PROTOCOL *disk, HARDDRIVE_DEVICE_PATH *ret_node) {
    const EFI_BLOCK_IO_MEDIA *media = disk->Media;
    if (media->LogicalPartition || !media->MediaPresent || media->LastBlock <= PRIMARY_HEADER_LBA)
        return false;

    auto is_undecided = [](EFI_STATUS status) { return status != EFI_SUCCESS && status != EFI_NOT_FOUND; };

    EFI_LBA alternate = 0;
    auto status = try_gpt(type, disk, PRIMARY_HEADER_LBA, &alternate, ret_node);
    if (is_undecided(status) && alternate != 0)
        status = try_gpt(type, disk, alternate, nullptr, ret_node);
    if (is_undecided(status) && alternate != media->LastBlock)
        status = try_gpt(type, disk, media->LastBlock, nullptr, ret_node);
    return status == EFI_SUCCESS;
}

const EFI_DEVICE_PATH *last_partition_node(const EFI_DEVICE_PATH *path) {
    const EFI_DEVICE_PATH *last = nullptr;
    for (const auto *node = path; !device_path_walk_ends(node); node = device_path_next(node))
        if (device_path_node_is(node, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP))
            last = node;
    return last;
}

EFI_STATUS open_disk(const EFI_DEVICE_PATH *disk_path, EFI_BLOCK_IO_PROTOCOL **ret) {
    EFI_HANDLE disk = nullptr;
    if (auto status = locate_device<EFI_BLOCK_IO_PROTOCOL>(disk_path, &disk); status != EFI_SUCCESS)
        return status;

    // A firmware in a hurry sets up only the partition that it boots from.
    (void) BS->ConnectController(disk, nullptr, nullptr, true);
    return handle_protocol(disk, ret);
}

} // namespace

EFI_STATUS partition_open(const EFI_GUID *type, EFI_HANDLE device, EFI_HANDLE *ret_device,
                          owned_file *ret_root_dir) {
    ASSERT(type);
    ASSERT(device);
    ASSERT(ret_root_dir);

    EFI_DEVICE_PATH *path = nullptr;
    if (auto status = handle_protocol(device, &path); status != EFI_SUCCESS)
        return status;

    const EFI_DEVICE_PATH *own_node = last_partition_node(path);
    if (!own_node)
        return EFI_NOT_FOUND;

    EFI_BLOCK_IO_PROTOCOL *disk = nullptr;
    if (auto status = open_disk(device_path_replace_node(path, own_node, nullptr).get(), &disk);
        status != EFI_SUCCESS)
        return status;

    HARDDRIVE_DEVICE_PATH wanted_node = {};
    if (!find_partition(type, disk, &wanted_node))
        return EFI_NOT_FOUND;

    auto partition_path = device_path_replace_node(path, own_node, &wanted_node.Header);
    EFI_HANDLE partition = nullptr;
    if (auto status = locate_device<EFI_BLOCK_IO_PROTOCOL>(partition_path.get(), &partition);
        status != EFI_SUCCESS)
        return status;
    if (auto status = open_volume(partition, ret_root_dir); status != EFI_SUCCESS)
        return status;

    if (ret_device)
        *ret_device = partition;
    return EFI_SUCCESS;
}

pool_ptr<char16_t> device_partition_uuid(EFI_HANDLE handle) {
    const auto *node = device_handle_get_path(handle);
    for (; node && !device_path_walk_ends(node); node = device_path_next(node)) {
        const auto *partition = device_path_node_as<HARDDRIVE_DEVICE_PATH>(node);
        if (!partition || partition->SignatureType != SIGNATURE_TYPE_GUID)
            continue;

        const EFI_GUID &guid = partition->Signature;
        const uint8_t *tail = guid.Data4;
        return format_with_status(EFI_SUCCESS, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1,
                                  guid.Data2, guid.Data3, tail[0], tail[1], tail[2], tail[3], tail[4],
                                  tail[5], tail[6], tail[7]);
    }
    return nullptr;
}

} // namespace fenrova
