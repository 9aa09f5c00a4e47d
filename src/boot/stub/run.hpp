// The boot, from the image's arguments to the start of its kernel.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// Returns only when the image is unusable, or when its kernel cannot be started or comes back.
// Never inlined into the entry point, where its frame would have no stack guard.
[[gnu::noinline]] EFI_STATUS run(EFI_HANDLE stub_image);

} // namespace fenrova
