// A second opinion in the firmware's image verification, for the length of one call of LoadImage.
#pragma once

#include "efi/device-path.hpp"

namespace fenrova {

// True approves the image. False leaves it to the firmware, so a validator can never refuse one.
// `image_buffer` is null when the firmware asks about the path alone.
using security_validator = bool (*)(const void *validator_data, const EFI_DEVICE_PATH *device_path,
                                    const void *image_buffer, size_t image_buffer_size);

// Always in pairs, and never nested. They change nothing while Secure Boot is off.
void install_security_override(security_validator validator, const void *validator_data);
void remove_security_override();

bool security_arch_protocols_available();

} // namespace fenrova
