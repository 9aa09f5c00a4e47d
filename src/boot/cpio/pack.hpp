// Whole, measured archives for the initrd. Failures are logged and write no output, and an archive that the
// TPM refuses to measure is one of them.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

// Files on the volume that the image came from. Either suffix may be null.
struct cpio_source {
    const char16_t *source_dir; // null for the image's own ".extra.d"
    const char16_t *wanted_suffix;
    const char16_t *unwanted_suffix;
};

struct cpio_target {
    const char *target_dir_prefix;
    uint32_t prefix_dir_mode;
    uint32_t file_mode;
    uint32_t pcr_index;
    const char16_t *description;
};

// With no volume, directory or file to pack, succeeds with an empty buffer that counts as not measured.
EFI_STATUS pack_cpio(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const cpio_source &source,
                     const cpio_target &target, pool_buffer *ret_buffer, bool *ret_was_measured);

EFI_STATUS pack_cpio_literal(const void *data, size_t data_size, const char16_t *target_filename,
                             const cpio_target &target, pool_buffer *ret_buffer, bool *ret_was_measured);

} // namespace fenrova
