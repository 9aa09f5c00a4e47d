// The way to the firmware: its three tables, its protocols and its configuration tables.
#pragma once

#include "boot/util/owner.hpp"
#include "efi/loaded-image.hpp"
#include "efi/system-table.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

extern EFI_SYSTEM_TABLE *ST;
extern EFI_BOOT_SERVICES *BS;
extern EFI_RUNTIME_SERVICES *RT;

// An entry point calls this before anything else.
void set_firmware_tables(EFI_SYSTEM_TABLE *system_table);

// A place for a debugger to stop at before the boot begins.
void startup_hook(const char *identity, bool flag);

template <typename Protocol>
EFI_STATUS locate_protocol(Protocol **ret) {
    return BS->LocateProtocol(&Protocol::GUID, nullptr, reinterpret_cast<void **>(ret));
}

// For callers that do not care why there is none.
template <typename Protocol>
Protocol *find_protocol() {
    Protocol *protocol = nullptr;
    return locate_protocol(&protocol) == EFI_SUCCESS ? protocol : nullptr;
}

template <typename Protocol>
bool protocol_present() {
    Protocol *protocol = nullptr;
    return locate_protocol(&protocol) == EFI_SUCCESS;
}

template <typename Protocol>
EFI_STATUS handle_protocol(EFI_HANDLE handle, Protocol **ret) {
    return BS->HandleProtocol(handle, &Protocol::GUID, reinterpret_cast<void **>(ret));
}

// The device with that protocol which lies furthest along `path`, and optionally the nodes that are left.
template <typename Protocol>
EFI_STATUS locate_device(const EFI_DEVICE_PATH *path, EFI_HANDLE *ret,
                         const EFI_DEVICE_PATH **ret_rest = nullptr) {
    EFI_STATUS status = BS->LocateDevicePath(&Protocol::GUID, &path, ret);
    if (status == EFI_SUCCESS && ret_rest)
        *ret_rest = path;
    return status;
}

// Null when the firmware has no such table.
void *configuration_table_lookup(const EFI_GUID *guid);

void unload_image(EFI_HANDLE image);

// LoadImage gives a handle even for an image that it refuses with EFI_SECURITY_VIOLATION, so pass it `out()`.
using owned_image = owner<void, unload_image>;

// StartImage, and its status. That unloads an application which returns, and a driver which fails, so `image`
// is empty afterwards unless the image is still loaded.
EFI_STATUS start_image(owned_image *image);

inline iovec image_bytes(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image) {
    return {loaded_image->ImageBase, loaded_image->ImageSize};
}

} // namespace fenrova
