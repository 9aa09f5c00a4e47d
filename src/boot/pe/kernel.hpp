// What the PE headers of a Linux kernel say about starting it. `base` is the kernel file's bytes.
#pragma once

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

struct pe_kernel_facts {
    uint32_t entry_rva;        // 0 when the entry comes from ".compat"
    uint32_t compat_entry_rva; // 0 for a native kernel
    uint64_t preferred_base;
    uint64_t image_size;
};

// `ret` may be null. EFI_UNSUPPORTED: only the handover can start this kernel. EFI_LOAD_ERROR: bad headers.
EFI_STATUS pe_kernel_info(iovec base, pe_kernel_facts *ret);

// The size in memory, also of a kernel that `pe_kernel_info` declines. 0 for bad headers.
uint64_t pe_kernel_image_size(iovec base);

// EFI_LOAD_ERROR for bad headers, and, with a message, for a kernel that would have to be relocated.
EFI_STATUS pe_kernel_check_no_relocation(iovec base);

} // namespace fenrova
