// The kernel's command line: who may contribute to it, and in which order. Every contribution but the image's
// own, which is measured as a section, is measured here.
#pragma once

#include "boot/stub/measurements.hpp"

namespace fenrova {

// `*cmdline` comes in as the supplied text, and stays that or becomes ".cmdline". Null when there is neither.
void settle_command_line(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                         pool_ptr<char16_t> *cmdline, measured_flags *measured);

// `addon_cmdline` may be null.
void append_addon_cmdline(const char16_t *addon_cmdline, pool_ptr<char16_t> *cmdline,
                          measured_flags *measured);

void append_smbios_cmdline_extra(pool_ptr<char16_t> *cmdline, measured_flags *measured);

} // namespace fenrova
