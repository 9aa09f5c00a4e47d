// Says that it ran, and returns EFI_UNSUPPORTED if its load options are "unsupported". It is also the shell
// that add-ons are made of, which must never run.

#include "boot/efi-string/format.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {

extern "C" EFIAPI EFI_STATUS hello_entry(EFI_HANDLE, EFI_SYSTEM_TABLE *);

EFIAPI EFI_STATUS hello_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *system_table) {
    set_firmware_tables(system_table);

    EFI_LOADED_IMAGE_PROTOCOL *self = nullptr;
    if (auto status = handle_protocol(image, &self); status != EFI_SUCCESS)
        return status;

    print_with_status(EFI_SUCCESS, "hello from %s\n",
                      self->ImageCodeType == EfiLoaderCode ? "an application" : "a driver");

    const auto *options = static_cast<const char16_t *>(self->LoadOptions);
    return strncmp16(options, u"unsupported") == 0 ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

} // namespace fenrova
