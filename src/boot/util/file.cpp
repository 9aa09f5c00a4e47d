#include "boot/util/file.hpp"

#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr size_t READ_SIZE_MAX = size_t{16} << 30;

// Some file system drivers fail on one large read.
constexpr size_t READ_CHUNK_MAX = size_t{1} << 20;

} // namespace

void close_file(EFI_FILE_PROTOCOL *file) {
    (void) file->Close(file);
}

EFI_STATUS open_volume(EFI_HANDLE device, owned_file *ret_file) {
    ASSERT(ret_file);

    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *volume = nullptr;
    if (auto status = handle_protocol(device, &volume); status != EFI_SUCCESS)
        return status;

    EFI_FILE_PROTOCOL *root = nullptr;
    if (auto status = volume->OpenVolume(volume, &root); status != EFI_SUCCESS)
        return status;

    ret_file->reset(root);
    return EFI_SUCCESS;
}

EFI_STATUS open_image_volume(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, owned_file *ret_root) {
    if (!loaded_image->DeviceHandle)
        return EFI_SUCCESS;

    auto status = open_volume(loaded_image->DeviceHandle, ret_root);
    return status == EFI_UNSUPPORTED ? EFI_SUCCESS : status;
}

EFI_STATUS open_file(EFI_FILE_PROTOCOL *dir, const char16_t *name, uint64_t mode, uint64_t attributes,
                     owned_file *ret) {
    EFI_FILE_PROTOCOL *file = nullptr;
    if (auto status = dir->Open(dir, &file, name, mode, attributes); status != EFI_SUCCESS)
        return status;

    ret->reset(file);
    return EFI_SUCCESS;
}

EFI_STATUS get_file_info(EFI_FILE_PROTOCOL *handle, pool_ptr<EFI_FILE_INFO> *ret, size_t *ret_size) {
    ASSERT(handle);
    ASSERT(ret);

    size_t size = FILE_INFO_USUAL_SIZE;
    auto info = xnew_sized<EFI_FILE_INFO>(size);
    auto status = handle->GetInfo(handle, &EFI_FILE_INFO_ID, &size, info.get());
    if (status == EFI_BUFFER_TOO_SMALL) {
        info.reset();
        info = xnew_sized<EFI_FILE_INFO>(size);
        status = handle->GetInfo(handle, &EFI_FILE_INFO_ID, &size, info.get());
    }
    if (status != EFI_SUCCESS)
        return status;

    *ret = move(info);
    if (ret_size)
        *ret_size = size;
    return EFI_SUCCESS;
}

EFI_STATUS chunked_read(EFI_FILE_PROTOCOL *file, size_t *size, void *buf) {
    ASSERT(file);
    ASSERT(size);
    ASSERT(buf);

    size_t done = 0;
    while (done < *size) {
        size_t remaining = *size - done, chunk = min(remaining, READ_CHUNK_MAX);
        if (auto status = file->Read(file, &chunk, static_cast<uint8_t *>(buf) + done); status != EFI_SUCCESS)
            return status;
        if (chunk == 0)
            break;

        ASSERT(chunk <= remaining);
        done += chunk;
    }

    *size = done;
    return EFI_SUCCESS;
}

EFI_STATUS file_handle_read(EFI_FILE_PROTOCOL *handle, uint64_t offset, size_t size, pool_buffer *ret) {
    ASSERT(handle);
    ASSERT(ret);

    if (size == 0) {
        pool_ptr<EFI_FILE_INFO> info;
        if (auto status = get_file_info(handle, &info, nullptr); status != EFI_SUCCESS)
            return status;
        size = info->FileSize;
    }
    if (size > READ_SIZE_MAX)
        return EFI_BAD_BUFFER_SIZE;

    if (offset != 0)
        if (auto status = handle->SetPosition(handle, offset); status != EFI_SUCCESS)
            return status;

    size_t tail = padding_to(size, sizeof(char16_t)) + sizeof(char16_t);
    auto data = xnew<uint8_t>(size + tail);
    if (auto status = chunked_read(handle, &size, data.get()); status != EFI_SUCCESS)
        return status;
    memset(&data[size], 0, tail);

    *ret = {move(data), size};
    return EFI_SUCCESS;
}

EFI_STATUS file_read(EFI_FILE_PROTOCOL *dir, const char16_t *name, uint64_t offset, size_t size,
                     pool_buffer *ret) {
    ASSERT(dir);
    ASSERT(name);
    ASSERT(ret);

    owned_file file;
    if (auto status = open_file(dir, name, EFI_FILE_MODE_READ, 0, &file); status != EFI_SUCCESS)
        return status;

    return file_handle_read(file.get(), offset, size, ret);
}

} // namespace fenrova
