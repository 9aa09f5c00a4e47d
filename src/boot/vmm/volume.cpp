#include "boot/vmm/volume.hpp"

#include "boot/device-path-util.hpp"
#include "boot/drivers.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

// Null unless the volume has an "\EFI".
owned_file open_bootable_volume(EFI_HANDLE device) {
    owned_file root, efi_dir;
    if (open_volume(device, &root) != EFI_SUCCESS ||
        open_file(root.get(), u"\\EFI", EFI_FILE_MODE_READ, EFI_FILE_READ_ONLY | EFI_FILE_DIRECTORY,
                  &efi_dir) != EFI_SUCCESS)
        return nullptr;
    return root;
}

// Succeeds without a volume when none under `prefix` will do. A null prefix takes in all of them.
EFI_STATUS open_first_under(const EFI_DEVICE_PATH *prefix, const pool_array<EFI_HANDLE> &devices,
                            EFI_HANDLE *ret_device, owned_file *ret_root) {
    for (EFI_HANDLE device : devices) {
        EFI_DEVICE_PATH *path = nullptr;
        if (auto status = handle_protocol(device, &path); status != EFI_SUCCESS)
            return status;

        if (auto root = device_path_has_prefix(path, prefix) ? open_bootable_volume(device) : nullptr) {
            *ret_device = device;
            *ret_root = move(root);
            break;
        }
    }
    return EFI_SUCCESS;
}

} // namespace

bool device_is_vmm_volume(EFI_HANDLE device) {
    const auto *first = device_handle_get_path(device);
    if (!first)
        return false;

    if (const auto *vendor = device_path_node_as<VENDOR_DEVICE_PATH>(first))
        return vendor->Guid == vmm_volume_vendor_guid;
    return device_path_node_is(first, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP);
}

EFI_STATUS vmm_open(EFI_HANDLE *ret_vmm_dev, owned_file *ret_vmm_dir) {
    ASSERT(ret_vmm_dev);
    ASSERT(ret_vmm_dir);

    // A firmware that was handed its image directly has not looked at any disk yet.
    (void) reconnect_all_drivers();

    pool_array<EFI_HANDLE> devices;
    if (auto status = BS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::GUID, nullptr,
                                             &devices.count, devices.items.out());
        status != EFI_SUCCESS)
        return status;

    owned_file root;
    for (size_t index = 0; !root; index++) {
        auto name = format_with_status(EFI_SUCCESS, "VMMBootOrder%04zx", index);
        pool_buffer value;
        bool in_order = efivar_get_raw(&vmm_boot_order_guid, name.get(), &value) == EFI_SUCCESS;

        const EFI_DEVICE_PATH *prefix = device_path_from_bytes(value.view());
        if (in_order && !prefix)
            continue;

        if (auto status = open_first_under(prefix, devices, ret_vmm_dev, &root); status != EFI_SUCCESS)
            return status;
        if (!root && !in_order)
            return EFI_NOT_FOUND;
    }

    *ret_vmm_dir = move(root);
    return EFI_SUCCESS;
}

} // namespace fenrova
