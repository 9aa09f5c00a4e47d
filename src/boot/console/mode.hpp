// The text grid of the console. For a boot manager: no boot path calls this.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// The values below these are the firmware's own mode numbers.
constexpr int64_t CONSOLE_MODE_KEEP = 0x80000000;
constexpr int64_t CONSOLE_MODE_NEXT = 0x80000001;
constexpr int64_t CONSOLE_MODE_AUTO = 0x80000002;
constexpr int64_t CONSOLE_MODE_MAX = 0x80000003;

// When the firmware refuses a mode, the others are tried in turn. EFI_UNSUPPORTED: it has none.
EFI_STATUS console_set_mode(int64_t mode);

// Columns and rows. Guesses when the firmware will not say.
void console_query_mode(size_t *x_max, size_t *y_max);

// In pixels.
EFI_STATUS graphics_get_resolution(uint32_t *ret_width, uint32_t *ret_height);

} // namespace fenrova
