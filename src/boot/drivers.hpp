// Extra EFI drivers from the boot volume. For a boot manager: no boot path calls this.
#pragma once

#include "efi/file-system.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

// Offers every device to every driver again.
EFI_STATUS reconnect_all_drivers();

// Starts the drivers in "\EFI\fenrova\drivers". A bad one is logged and skipped, and having none is no error.
EFI_STATUS load_drivers(EFI_HANDLE parent_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                        EFI_FILE_PROTOCOL *root_dir);

} // namespace fenrova
