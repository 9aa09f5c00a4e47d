// Starting the kernel, by whichever way it and the firmware allow.
#pragma once

#include "efi/device-path.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

// `cmdline` and `initrd` may be null, and all three buffers are only read. Returns, with everything of its
// own released and the reason logged, when the kernel cannot be started or comes back.
EFI_STATUS linux_exec(EFI_HANDLE parent, const char16_t *cmdline, const iovec *kernel, const iovec *initrd);

struct kernel_validation_context {
    const void *buffer;
    size_t size;
    const EFI_DEVICE_PATH_PROTOCOL *device_path;
};

// A `security_validator` for the one image that a `kernel_validation_context` names. It compares pointers,
// not contents: only our own call of LoadImage has them.
bool validate_payload(const void *context, const EFI_DEVICE_PATH *device_path, const void *image_buffer,
                      size_t image_buffer_size);

} // namespace fenrova
