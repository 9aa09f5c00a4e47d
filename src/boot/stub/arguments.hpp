// What the image was started with: an optional "@" and profile number, then text for the kernel.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

struct stub_arguments {
    uint32_t profile = 0;
    pool_ptr<char16_t> cmdline; // null or empty when nothing was supplied
};

// From the UEFI shell's arguments when it started us, and otherwise from the load options.
stub_arguments process_arguments(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image);

} // namespace fenrova
