// Volumes and files. Nothing here logs, the firmware's statuses pass through, and outputs are written on
// success only.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/file-system.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

void close_file(EFI_FILE_PROTOCOL *file);
using owned_file = owner<EFI_FILE_PROTOCOL, close_file>;

// The size of the first try at an EFI_FILE_INFO, which is enough for any name that FAT allows.
constexpr size_t FILE_INFO_USUAL_SIZE = sizeof(EFI_FILE_INFO) + 256 * sizeof(char16_t);

// Gives the root directory. EFI_UNSUPPORTED: the device has no file system.
EFI_STATUS open_volume(EFI_HANDLE device, owned_file *ret_file);

// Succeeds without a root when the image came from no device, or from one without a file system.
EFI_STATUS open_image_volume(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, owned_file *ret_root);

EFI_STATUS open_file(EFI_FILE_PROTOCOL *dir, const char16_t *name, uint64_t mode, uint64_t attributes,
                     owned_file *ret);

// `ret_size` may be null.
EFI_STATUS get_file_info(EFI_FILE_PROTOCOL *handle, pool_ptr<EFI_FILE_INFO> *ret, size_t *ret_size);

// `*size` goes in as the bytes wanted and comes back as the bytes read, fewer at the end of the file.
EFI_STATUS chunked_read(EFI_FILE_PROTOCOL *file, size_t *size, void *buf);

// A `size` of 0 means the file's. Zero bytes follow the data, so that a whole file is a string of either
// width. EFI_BAD_BUFFER_SIZE: more than 16 GiB.
EFI_STATUS file_handle_read(EFI_FILE_PROTOCOL *handle, uint64_t offset, size_t size, pool_buffer *ret);
EFI_STATUS file_read(EFI_FILE_PROTOCOL *dir, const char16_t *name, uint64_t offset, size_t size,
                     pool_buffer *ret);

} // namespace fenrova
