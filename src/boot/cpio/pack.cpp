#include "boot/cpio/pack.hpp"

#include "boot/cpio/writer.hpp"
#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/measure.hpp"
#include "boot/util/directory.hpp"

namespace fenrova {
namespace {

constexpr uint32_t PARENT_DIR_MODE = 0555;

int compare_cpio_names(const char16_t *a, const char16_t *b) {
    return strncmp16(a, b, SIZE_MAX);
}

// The kernel creates no directory that the archive does not list.
EFI_STATUS pack_target_directories(const cpio_target &target, cpio_archive *archive) {
    const char *prefix = target.target_dir_prefix;

    bool packed = true;
    for (const char *slash = strchr8(prefix, '/'); packed && slash; slash = strchr8(slash + 1, '/'))
        if (slash > prefix && slash[-1] != '/')
            packed = pack_cpio_dir(xstrndup8(prefix, slash - prefix).get(), PARENT_DIR_MODE, archive) ==
                     EFI_SUCCESS;

    if (!packed || pack_cpio_dir(prefix, target.prefix_dir_mode, archive) != EFI_SUCCESS)
        return log_error(EFI_OUT_OF_RESOURCES, "Failed to pack cpio prefix: %m");
    return EFI_SUCCESS;
}

EFI_STATUS pack_file(const char16_t *name, iovec contents, const cpio_target &target, cpio_archive *archive) {
    auto status = pack_cpio_one(name, contents.start, contents.length, target.target_dir_prefix,
                                target.file_mode, archive);
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to pack cpio file %ls: %m", name);
    return EFI_SUCCESS;
}

EFI_STATUS finish_archive(cpio_archive *archive, const cpio_target &target, pool_buffer *ret_buffer,
                          bool *ret_was_measured) {
    pool_buffer buffer = pack_cpio_trailer(archive);

    auto status = tpm_log_ipl_event(target.pcr_index, buffer.view(), target.description, ret_was_measured);
    if (status != EFI_SUCCESS)
        return log_error(status, "Unable to add cpio TPM measurement for PCR %u (%ls), ignoring: %m",
                         target.pcr_index, target.description);

    *ret_buffer = move(buffer);
    return EFI_SUCCESS;
}

// Succeeds without a directory when there is none to open.
EFI_STATUS open_source_directory(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const char16_t *source_dir,
                                 owned_file *ret) {
    owned_file root;
    auto status = open_image_volume(loaded_image, &root);
    if (status != EFI_SUCCESS)
        return log_error(status, "Unable to open root directory: %m");
    if (!root)
        return EFI_SUCCESS;

    auto path = source_dir ? xstrndup16(source_dir) : extra_dir_from_file_path(loaded_image->FilePath);
    if (!path)
        return EFI_SUCCESS;

    status = open_directory(root.get(), path.get(), ret);
    if (status != EFI_SUCCESS && status != EFI_NOT_FOUND)
        return log_error(status, "Failed to open extra directory of loaded image: %m");
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS pack_cpio(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const cpio_source &source,
                     const cpio_target &target, pool_buffer *ret_buffer, bool *ret_was_measured) {
    ASSERT(loaded_image);
    ASSERT_AS(target.target_dir_prefix, "target_dir_prefix");
    ASSERT(ret_buffer);

    owned_file dir;
    if (auto status = open_source_directory(loaded_image, source.source_dir, &dir); status != EFI_SUCCESS)
        return status;

    name_list names;
    if (dir)
        if (auto status = list_files(dir.get(), source.wanted_suffix, source.unwanted_suffix,
                                     compare_cpio_names, &names);
            status != EFI_SUCCESS)
            return log_error(status, "Failed to read extra directory of loaded image: %m");

    if (names.count == 0) {
        *ret_buffer = {};
        if (ret_was_measured)
            *ret_was_measured = false;
        return EFI_SUCCESS;
    }

    cpio_archive archive;
    if (auto status = pack_target_directories(target, &archive); status != EFI_SUCCESS)
        return status;

    for (const char16_t *name : names) {
        pool_buffer contents;
        if (auto status = file_read(dir.get(), name, 0, 0, &contents); status != EFI_SUCCESS) {
            (void) log_error(status, "Failed to read %ls, ignoring: %m", name);
            continue;
        }
        if (auto status = pack_file(name, contents.view(), target, &archive); status != EFI_SUCCESS)
            return status;
    }

    return finish_archive(&archive, target, ret_buffer, ret_was_measured);
}

EFI_STATUS pack_cpio_literal(const void *data, size_t data_size, const char16_t *target_filename,
                             const cpio_target &target, pool_buffer *ret_buffer, bool *ret_was_measured) {
    ASSERT(data || data_size == 0);
    ASSERT_AS(target.target_dir_prefix, "target_dir_prefix");
    ASSERT(target_filename);
    ASSERT(ret_buffer);

    cpio_archive archive;
    if (auto status = pack_target_directories(target, &archive); status != EFI_SUCCESS)
        return status;
    if (auto status = pack_file(target_filename, {data, data_size}, target, &archive); status != EFI_SUCCESS)
        return status;

    return finish_archive(&archive, target, ret_buffer, ret_was_measured);
}

} // namespace fenrova
