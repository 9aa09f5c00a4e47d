#include "boot/stub/export-vars.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/part-discovery.hpp"
#include "boot/stub/identity.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr uint64_t STUB_FEATURES = 0xFFF;

enum class if_present {
    KEEP,
    REPLACE,
};

bool should_write(const char16_t *name, if_present rule) {
    return rule == if_present::REPLACE ||
           efivar_get_raw(&loader_interface_guid, name, nullptr) != EFI_SUCCESS;
}

// `make_text` is called only when its text is needed, and may return null.
template <typename MakeText>
void export_text(const char16_t *name, if_present rule, MakeText make_text) {
    if (!should_write(name, rule))
        return;
    if (pool_ptr<char16_t> text = make_text())
        (void) efivar_set_str16(&loader_interface_guid, name, text.get(), 0);
}

void export_number(const char16_t *name, uint64_t number) {
    (void) efivar_set_uint64_str16(&loader_interface_guid, name, number, 0);
}

void export_device(EFI_HANDLE device, const char16_t *uuid_name, const char16_t *url_name, if_present rule) {
    if (!device)
        return;

    export_text(uuid_name, rule, [&] { return device_partition_uuid(device); });
    export_text(url_name, rule, [&] { return device_handle_get_uri(device); });
}

// A path that has no text removes the variable.
void export_image_path(const EFI_DEVICE_PATH *file_path, const char16_t *name, if_present rule) {
    pool_ptr<char16_t> text;
    if (file_path && should_write(name, rule) && device_path_to_str(file_path, &text) == EFI_SUCCESS)
        (void) efivar_set_str16(&loader_interface_guid, name, text.get(), 0);
}

} // namespace

void export_common_variables(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image) {
    ASSERT(loaded_image);

    export_device(loaded_image->DeviceHandle, u"LoaderDevicePartUUID", u"LoaderDeviceURL", if_present::KEEP);
    export_image_path(loaded_image->FilePath, u"LoaderImageIdentifier", if_present::KEEP);

    export_text(u"LoaderFirmwareInfo", if_present::KEEP, [] {
        uint32_t revision = ST->FirmwareRevision;
        return format_with_status(EFI_SUCCESS, "%ls %u.%02u", ST->FirmwareVendor, revision >> 16,
                                  revision & 0xFFFF);
    });
    export_text(u"LoaderFirmwareType", if_present::KEEP, [] {
        uint32_t revision = ST->Hdr.Revision;
        return format_with_status(EFI_SUCCESS, "UEFI %u.%02u", revision >> 16, revision & 0xFFFF);
    });
    export_text(u"LoaderTpm2ActivePcrBanks", if_present::KEEP,
                [] { return format_with_status(EFI_SUCCESS, "0x%08x", tpm_get_active_pcr_banks()); });
}

void export_stub_variables(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, uint32_t profile) {
    ASSERT(loaded_image);

    (void) efivar_set_str16(&loader_interface_guid, u"StubInfo", u"" STUB_INFO, 0);
    (void) efivar_set_uint64_le(&loader_interface_guid, u"StubFeatures", STUB_FEATURES, 0);
    export_number(u"StubProfile", profile);

    export_device(loaded_image->DeviceHandle, u"StubDevicePartUUID", u"StubDeviceURL", if_present::REPLACE);
    export_image_path(loaded_image->FilePath, u"StubImageIdentifier", if_present::REPLACE);
}

void export_pcr_variables(const measured_flags &measured) {
    if (measured.kernel_image_measured == MEASURED_ALL)
        export_number(u"StubPcrKernelImage", PCR_KERNEL_IMAGE);
    if (measured.kernel_parameters_measured == MEASURED_ALL)
        export_number(u"StubPcrKernelParameters", PCR_KERNEL_PARAMETERS);
    if (measured.initrd_sysexts_measured == MEASURED_ALL)
        export_number(u"StubPcrInitRDSysExts", PCR_INITRD_SYSEXTS);
    if (measured.initrd_confexts_measured == MEASURED_ALL)
        export_number(u"StubPcrInitRDConfExts", PCR_KERNEL_PARAMETERS);
}

} // namespace fenrova
