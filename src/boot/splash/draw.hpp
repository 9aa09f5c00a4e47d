// The picture that is shown while the machine boots.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// Clears the screen and centres a BMP picture on it. Logs nothing, and a bad picture leaves the screen alone.
EFI_STATUS graphics_splash(const void *content, size_t content_size);

} // namespace fenrova
