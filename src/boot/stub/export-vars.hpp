// The volatile variables that tell the booted system what booted it. One that cannot be written is left out.
#pragma once

#include "boot/stub/measurements.hpp"

namespace fenrova {

// The Loader* variables, unless a boot manager has set them.
void export_common_variables(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image);

// The Stub* variables, but for those below.
void export_stub_variables(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, uint32_t profile);

// A StubPcr* variable for each group that was measured in full.
void export_pcr_variables(const measured_flags &measured);

} // namespace fenrova
