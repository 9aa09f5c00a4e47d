// The cpio "newc" format, entry by entry. People compute PCR values from these bytes, so none may change.
// Nothing here logs, and a refused entry leaves the archive as it was.
#pragma once

#include "boot/util/memory.hpp"

namespace fenrova {

struct cpio_archive {
    pool_ptr<uint8_t> cpio_buffer;
    size_t cpio_buffer_size = 0;
    uint32_t next_inode = 1;
};

// Both return the position after what they wrote. The first writes zeros up to a multiple of 4 from `start`.
uint8_t *pad4(uint8_t *p, const uint8_t *start);
uint8_t *write_cpio_word(uint8_t *p, uint32_t value);

// EFI_OUT_OF_RESOURCES: the format has no room for it.
EFI_STATUS pack_cpio_dir(const char *path, uint32_t mode, cpio_archive *archive);

// The same, and EFI_LOAD_ERROR for contents of 4 GiB or more. `fname` must be ASCII.
EFI_STATUS pack_cpio_one(const char16_t *fname, const void *contents, size_t contents_size,
                         const char *target_dir_prefix, uint32_t file_mode, cpio_archive *archive);

// Closes the archive and takes its bytes.
pool_buffer pack_cpio_trailer(cpio_archive *archive);

} // namespace fenrova
