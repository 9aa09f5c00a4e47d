// The volume that a virtual machine's host wants booted. For a boot manager: no boot path calls this.
#pragma once

#include "boot/util/file.hpp"

namespace fenrova {

inline constexpr EFI_GUID vmm_boot_order_guid = make_guid("668f4529-63d0-4bb5-b65d-6fbb9d36a44a");
inline constexpr EFI_GUID vmm_volume_vendor_guid = make_guid("1428f772-b64a-441e-b8c3-9ebdd7f893c7");

// Whether the device is no disk, but the host's or the firmware's own way of handing over an image.
bool device_is_vmm_volume(EFI_HANDLE device);

// The first volume with an "\EFI" in the host's boot order, or else any with one. EFI_NOT_FOUND: none has.
EFI_STATUS vmm_open(EFI_HANDLE *ret_vmm_dev, owned_file *ret_vmm_dir);

} // namespace fenrova
