// The GPT partitions of the disk that a device lies on. Nothing here logs.
#pragma once

#include "boot/util/file.hpp"

namespace fenrova {

inline constexpr EFI_GUID ESP_TYPE_GUID = make_guid("c12a7328-f81f-11d2-ba4b-00a0c93ec93b");

// Opens the first partition of a type on the same disk as the partition `device`. `ret_device` may be null.
// EFI_NOT_FOUND: there is no such partition, or no table that can be trusted.
EFI_STATUS partition_open(const EFI_GUID *type, EFI_HANDLE device, EFI_HANDLE *ret_device,
                          owned_file *ret_root_dir);

// In upper case. Null unless the handle stands for a GPT partition.
pool_ptr<char16_t> device_partition_uuid(EFI_HANDLE handle);

} // namespace fenrova
