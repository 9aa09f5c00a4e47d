// Starting a kernel through the EFI handover entry of the Linux x86 boot protocol.
#pragma once

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

// `image_size` is the room that the kernel needs in memory, or 0. `cmdline` and `initrd` may be null.
// EFI_UNSUPPORTED, with a message: no such kernel. EFI_LOAD_ERROR: it is cut short, or it came back.
EFI_STATUS linux_exec_efi_handover(EFI_HANDLE parent, const char16_t *cmdline, const iovec *kernel,
                                   const iovec *initrd, size_t image_size);

} // namespace fenrova
