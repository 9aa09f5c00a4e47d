// Working behind shim, which trusts keys that the firmware does not know. Nothing here logs or caches.
#pragma once

#include "boot/util/firmware.hpp"

namespace fenrova {

bool shim_lock_present();
bool shim_image_loader_present();

// A `security_validator` that asks shim. It needs no data, and is false after any failure.
bool shim_verify_hook(const void *validator_data, const EFI_DEVICE_PATH *device_path,
                      const void *image_buffer, size_t image_buffer_size);

// LoadImage of a file, and its status. What shim trusts is accepted, as well as what the firmware trusts.
EFI_STATUS shim_load_image(EFI_HANDLE parent, const EFI_DEVICE_PATH *device_path, bool boot_policy,
                           owned_image *ret_image);

// Asks an older shim to leave its protocol in place for the next image that is started.
void shim_request_retain_protocol();

} // namespace fenrova
