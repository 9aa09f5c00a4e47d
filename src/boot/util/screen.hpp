// Changes to the screen as a whole. Those that would hide logged messages leave time to read them first.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// Succeeds on firmware that has no separate text and graphics modes.
EFI_STATUS console_control_set_mode(bool graphics);

// Both leave the attribute set.
void print_at(size_t column, size_t row, size_t attribute, const char16_t *str);
void clear_screen_attr(size_t attribute);

} // namespace fenrova
