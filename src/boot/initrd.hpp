// Serves the initrd to a kernel that asks the firmware for it. Nothing here logs.
#pragma once

#include "efi/load-file2.hpp"

namespace fenrova {

// `*ret_initrd_handle` starts null, and stays so for an empty initrd. The bytes are not copied: the caller
// keeps them until it deregisters. EFI_ALREADY_STARTED: we have one, but so has someone else.
EFI_STATUS initrd_register(const void *address, size_t length, EFI_HANDLE *ret_initrd_handle);

// Takes null.
EFI_STATUS initrd_deregister(EFI_HANDLE initrd_handle);

} // namespace fenrova
