#include "boot/drivers.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-log.hpp"
#include "boot/util/directory.hpp"
#include "boot/util/firmware.hpp"

namespace fenrova {
namespace {

EFI_STATUS load_one_driver(EFI_HANDLE parent_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                           const char16_t *file_name) {
    ASSERT(parent_image);
    ASSERT(loaded_image);

    auto path = format_with_status(EFI_SUCCESS, "\\EFI\\fenrova\\drivers\\%ls", file_name);
    pool_ptr<EFI_DEVICE_PATH> device_path;
    if (auto status = make_file_device_path(loaded_image->DeviceHandle, path.get(), &device_path);
        status != EFI_SUCCESS)
        return log_error(status, "Error making file device path: %m");

    owned_image handle;
    if (auto status = BS->LoadImage(false, parent_image, device_path.get(), nullptr, 0, handle.out());
        status != EFI_SUCCESS)
        return log_error(status, "Failed to load image %ls: %m", file_name);

    EFI_LOADED_IMAGE_PROTOCOL *driver = nullptr;
    if (auto status = handle_protocol(handle.get(), &driver); status != EFI_SUCCESS)
        return log_error(status, "Failed to find protocol in driver image %ls: %m", file_name);
    if (driver->ImageCodeType != EfiBootServicesCode && driver->ImageCodeType != EfiRuntimeServicesCode)
        return log_error(EFI_INVALID_PARAMETER, "Image %ls is not a driver, refusing.", file_name);

    // EFI_ABORTED is how a driver says that it has done its work and need not stay.
    auto status = start_image(&handle);
    if (status == EFI_ABORTED)
        return status;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to start image %ls: %m", file_name);

    (void) handle.release();
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS reconnect_all_drivers() {
    pool_array<EFI_HANDLE> handles;
    auto status = BS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &handles.count, handles.items.out());
    if (status != EFI_SUCCESS && status != EFI_NOT_FOUND)
        return log_error(status, "Failed to get list of handles: %m");

    if (status == EFI_SUCCESS && handles.items)
        for (EFI_HANDLE handle : handles)
            (void) BS->ConnectController(handle, nullptr, nullptr, true);
    return EFI_SUCCESS;
}

EFI_STATUS load_drivers(EFI_HANDLE parent_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                        EFI_FILE_PROTOCOL *root_dir) {
    owned_file dir;
    auto status = open_directory(root_dir, u"\\EFI\\fenrova\\drivers", &dir);
    if (status == EFI_NOT_FOUND)
        return EFI_SUCCESS;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to open \\EFI\\fenrova\\drivers: %m");

    bool any_started = false;
    pool_ptr<EFI_FILE_INFO> entry;
    size_t entry_size = 0;
    while ((status = readdir(dir.get(), &entry, &entry_size)) == EFI_SUCCESS && entry)
        if (is_file_with_suffix(entry.get(), u"x64.efi") &&
            load_one_driver(parent_image, loaded_image, entry->FileName) == EFI_SUCCESS)
            any_started = true;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to read \\EFI\\fenrova\\drivers: %m");

    if (any_started)
        (void) reconnect_all_drivers();
    return EFI_SUCCESS;
}

} // namespace fenrova
