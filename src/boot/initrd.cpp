#include "boot/initrd.hpp"

#include "boot/util/firmware.hpp"
#include "boot/util/memory.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr EFI_GUID LINUX_EFI_INITRD_MEDIA_GUID = make_guid("5568e427-68fc-4f3d-ac74-ca555231cc68");

constexpr struct {
    VENDOR_DEVICE_PATH vendor = {.Guid = LINUX_EFI_INITRD_MEDIA_GUID};
    EFI_DEVICE_PATH end = END_ENTIRE_NODE;
} initrd_device_path;
static_assert(sizeof(initrd_device_path) == 24);

// The protocol comes first, so that a pointer to it is a pointer to the whole.
struct initrd_loader {
    EFI_LOAD_FILE2_PROTOCOL protocol;
    const void *address;
    size_t length;
};
static_assert(offsetof(initrd_loader, protocol) == 0);

EFIAPI EFI_STATUS initrd_loadfile2_callback(EFI_LOAD_FILE2_PROTOCOL *This, const EFI_DEVICE_PATH *FilePath,
                                            BOOLEAN BootPolicy, size_t *BufferSize, void *Buffer) {
    if (!BufferSize || !FilePath || !This)
        return EFI_INVALID_PARAMETER;
    if (BootPolicy)
        return EFI_UNSUPPORTED;

    const auto *loader = reinterpret_cast<const initrd_loader *>(This);
    if (!loader->address || loader->length == 0)
        return EFI_NOT_FOUND;

    bool fits = Buffer && *BufferSize >= loader->length;
    *BufferSize = loader->length;
    if (!fits)
        return EFI_BUFFER_TOO_SMALL;

    memcpy(Buffer, loader->address, loader->length);
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS initrd_register(const void *address, size_t length, EFI_HANDLE *ret_initrd_handle) {
    ASSERT(ret_initrd_handle);

    if (!address || length == 0)
        return EFI_SUCCESS;

    // With two providers the kernel might take the other one's initrd, which nobody has measured.
    EFI_HANDLE other = nullptr;
    if (locate_device<EFI_LOAD_FILE2_PROTOCOL>(&initrd_device_path.vendor.Header, &other) != EFI_NOT_FOUND)
        return EFI_ALREADY_STARTED;

    auto loader = xnew<initrd_loader>();
    loader[0] = {{initrd_loadfile2_callback}, address, length};

    auto status = BS->InstallMultipleProtocolInterfaces(ret_initrd_handle, &EFI_DEVICE_PATH_PROTOCOL::GUID,
                                                        &initrd_device_path, &EFI_LOAD_FILE2_PROTOCOL::GUID,
                                                        loader.get(), nullptr);
    if (status == EFI_SUCCESS)
        (void) loader.release();
    return status;
}

EFI_STATUS initrd_deregister(EFI_HANDLE initrd_handle) {
    if (!initrd_handle)
        return EFI_SUCCESS;

    EFI_LOAD_FILE2_PROTOCOL *loader = nullptr;
    if (auto status = handle_protocol(initrd_handle, &loader); status != EFI_SUCCESS)
        return status;

    auto status = BS->UninstallMultipleProtocolInterfaces(initrd_handle, &EFI_DEVICE_PATH_PROTOCOL::GUID,
                                                          &initrd_device_path, &EFI_LOAD_FILE2_PROTOCOL::GUID,
                                                          loader, nullptr);
    if (status == EFI_SUCCESS)
        pool_free(loader);
    return status;
}

} // namespace fenrova
