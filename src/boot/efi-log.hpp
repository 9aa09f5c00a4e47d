// Messages on the firmware console, and the ways to halt.
#pragma once

#include "boot/efi-string/format.hpp"
#include "efi/text-output.hpp"
#include "fundamental/assertion.hpp"

// Every line begins with the place that it was logged from.
#define log_line_format(format) "%s:%i@%s: " format
#define log_line(status, attribute, format, ...)                                                             \
    ::fenrova::log_internal(status, attribute, log_line_format(format), __FILE__, __LINE__,                  \
                            __func__ __VA_OPT__(, ) __VA_ARGS__)

// Both return `status`, which "%m" prints, so that an error path logs and returns in one step.
#define log_error(status, ...) log_line(status, ::fenrova::EFI_LIGHTRED, __VA_ARGS__)
#define log_warning(status, ...) log_line(status, ::fenrova::EFI_YELLOW, __VA_ARGS__)

namespace fenrova {

// Writes one line of its own in that attribute, and returns `status`.
EFI_STATUS log_internal(EFI_STATUS status, uint8_t attribute, const char *format, format_arguments args);

template <typename... Args>
EFI_STATUS log_internal(EFI_STATUS status, uint8_t attribute, const char *format, Args... args) {
    return log_internal(status, attribute, format, pack_arguments(args...).list());
}

// Leaves time to read what was logged since the last pause. Call it before the screen is lost.
void log_pause();

[[noreturn]] void halt_forever();
[[noreturn]] void halt_with_message(const char16_t *message);
[[noreturn]] void halt_unknown_error();

} // namespace fenrova
