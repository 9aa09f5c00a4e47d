#include "boot/shim.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/secure-boot/override.hpp"
#include "boot/util/file.hpp"
#include "efi/shim.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

// Such a shim can verify an image, but leaves LoadImage to the firmware.
bool shim_only_verifies() {
    return shim_lock_present() && !shim_image_loader_present();
}

bool read_image(const EFI_DEVICE_PATH *device_path, pool_buffer *ret) {
    EFI_HANDLE device = nullptr;
    const EFI_DEVICE_PATH *file_nodes = nullptr;
    if (!device_path ||
        locate_device<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(device_path, &device, &file_nodes) != EFI_SUCCESS)
        return false;

    owned_file root;
    pool_ptr<char16_t> path;
    if (open_volume(device, &root) != EFI_SUCCESS || device_path_to_str(file_nodes, &path) != EFI_SUCCESS ||
        !path)
        return false;

    return file_read(root.get(), path.get(), 0, 0, ret) == EFI_SUCCESS;
}

bool shim_approves(iovec image) {
    // Cut to the 32 bits that shim takes, a larger image would be approved for its beginning.
    if (image.length > UINT32_MAX)
        return false;

    auto *lock = find_protocol<SHIM_LOCK>();
    return lock && lock->Verify(image.start, static_cast<uint32_t>(image.length)) == EFI_SUCCESS;
}

} // namespace

bool shim_lock_present() {
    return protocol_present<SHIM_LOCK>();
}

bool shim_image_loader_present() {
    return protocol_present<SHIM_IMAGE_LOADER>();
}

bool shim_verify_hook(const void * /*validator_data*/, const EFI_DEVICE_PATH *device_path,
                      const void *image_buffer, size_t image_buffer_size) {
    if (image_buffer)
        return shim_approves({image_buffer, image_buffer_size});

    // The older security protocol gives only the path, so this is a second reading of the file.
    pool_buffer file;
    return read_image(device_path, &file) && shim_approves(file.view());
}

EFI_STATUS shim_load_image(EFI_HANDLE parent, const EFI_DEVICE_PATH *device_path, bool boot_policy,
                           owned_image *ret_image) {
    ASSERT(device_path);
    ASSERT(ret_image);

    bool overridden = shim_only_verifies();
    if (overridden)
        install_security_override(shim_verify_hook, nullptr);
    auto status = BS->LoadImage(boot_policy, parent, device_path, nullptr, 0, ret_image->out());
    if (overridden)
        remove_security_override();
    return status;
}

void shim_request_retain_protocol() {
    constexpr uint8_t RETAIN = 1;

    if (shim_only_verifies())
        (void) efivar_set_raw(&SHIM_LOCK::GUID, u"ShimRetainProtocol", &RETAIN, sizeof(RETAIN), 0);
}

} // namespace fenrova
