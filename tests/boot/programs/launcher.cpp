// Stands in for a boot manager. It carries out the "command=argument" lines of \launcher.conf, prints each
// one's status, and switches the machine off.

#include "boot/console/input.hpp"
#include "boot/console/mode.hpp"
#include "boot/device-path-util.hpp"
#include "boot/drivers.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/secure-boot/enroll.hpp"
#include "boot/secure-boot/state.hpp"
#include "boot/util/directory.hpp"
#include "boot/util/firmware.hpp"
#include "boot/vmm/volume.hpp"
#include "efi/shim.hpp"
#include "fundamental/text-matching.hpp"

namespace fenrova {
namespace {

struct launcher {
    EFI_HANDLE handle;
    EFI_LOADED_IMAGE_PROTOCOL *image;
    owned_file root;
    pool_ptr<char16_t> options;
};

uint64_t number(const char16_t *text) {
    uint64_t value = 0;
    ASSERT(parse_number16(text, &value, nullptr));
    return value;
}

EFI_STATUS set_options(launcher *self, const char16_t *text) {
    self->options = xstrndup16(text);
    return EFI_SUCCESS;
}

EFI_STATUS start(launcher *self, const char16_t *file) {
    pool_ptr<EFI_DEVICE_PATH> path;
    EFI_HANDLE child = nullptr;
    EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
    ASSERT(make_file_device_path(self->image->DeviceHandle, file, &path) == EFI_SUCCESS);
    if (auto status = BS->LoadImage(false, self->handle, path.get(), nullptr, 0, &child);
        status != EFI_SUCCESS)
        return status;

    ASSERT(handle_protocol(child, &image) == EFI_SUCCESS);
    if (!is_empty16(self->options.get())) {
        image->LoadOptions = self->options.get();
        image->LoadOptionsSize = static_cast<uint32_t>(string_bytes16(self->options.get()).length);
    }
    return BS->StartImage(child, nullptr, nullptr);
}

EFI_STATUS claim_variable(launcher *, const char16_t *name) {
    return efivar_set_str16(&loader_interface_guid, name, u"set by the launcher", 0);
}

EFI_STATUS set_features(launcher *, const char16_t *bits) {
    return efivar_set_uint64_le(&loader_interface_guid, u"LoaderFeatures", number(bits), 0);
}

SYSV_ABI EFI_STATUS verify(const void *image, uint32_t size) {
    constexpr char MARK[] = "trusted-by-verify";
    for (size_t offset = 0; const char *text = record_at<char>({image, size}, offset, sizeof(MARK) - 1);
         offset++)
        if (startswith8(text, MARK))
            return EFI_SUCCESS;
    return EFI_SECURITY_VIOLATION;
}

// What a shim without an image loader offers.
EFI_STATUS offer_lock(launcher *, const char16_t *) {
    static SHIM_LOCK lock = {verify};
    EFI_HANDLE handle = nullptr;
    return BS->InstallMultipleProtocolInterfaces(&handle, &SHIM_LOCK::GUID, &lock, nullptr);
}

// It comes by here again after the reset.
EFI_STATUS enroll(launcher *self, const char16_t *directory) {
    secure_boot_state mode = secure_boot_query_mode();
    print_with_status(EFI_SUCCESS, "launcher: mode is %ls\n", secure_boot_mode_name(mode));
    return mode == SB_STATE_SETUP
               ? secure_boot_enroll_at(self->root.get(), directory, false, ENROLL_ACTION_REBOOT)
               : EFI_SUCCESS;
}

EFI_STATUS drivers(launcher *self, const char16_t *) {
    return load_drivers(self->handle, self->image, self->root.get());
}

EFI_STATUS read_key(launcher *, const char16_t *seconds) {
    print_with_status(EFI_SUCCESS, "launcher: waiting %ls s\n", seconds);
    uint64_t key = 0;
    auto status = console_key_read(&key, number(seconds) * 1'000'000);
    print_with_status(EFI_SUCCESS, "launcher: key is %lx\n", key);
    return status;
}

EFI_STATUS set_text_mode(launcher *, const char16_t *mode) {
    auto status = console_set_mode(static_cast<int64_t>(number(mode)));
    size_t columns = 0, rows = 0;
    console_query_mode(&columns, &rows);
    print_with_status(EFI_SUCCESS, "launcher: grid is %zux%zu\n", columns, rows);
    return status;
}

// The argument names a file that holds a device path.
EFI_STATUS set_boot_order(launcher *self, const char16_t *file) {
    pool_buffer path;
    ASSERT(file_read(self->root.get(), file, 0, 0, &path) == EFI_SUCCESS);
    return efivar_set_raw(&vmm_boot_order_guid, u"VMMBootOrder0000", path.data.get(), path.size, 0);
}

// Prints a file of the volume that is chosen.
EFI_STATUS open_vmm_volume(launcher *, const char16_t *file) {
    EFI_HANDLE device = nullptr;
    owned_file root;
    if (auto status = vmm_open(&device, &root); status != EFI_SUCCESS)
        return status;

    pool_buffer text;
    ASSERT(file_read(root.get(), file, 0, 0, &text) == EFI_SUCCESS);
    print_with_status(EFI_SUCCESS, "launcher: volume is %s\n", reinterpret_cast<char *>(text.data.get()));
    return EFI_SUCCESS;
}

EFI_STATUS overrun_buffer(launcher *, const char16_t *text) {
    char16_t buffer[4];
    print_with_status(EFI_SUCCESS, "%ls\n", strcpy16(buffer, text));
    return EFI_SUCCESS;
}

constexpr struct {
    const char *name;
    EFI_STATUS (*carry_out)(launcher *, const char16_t *argument);
} COMMANDS[] = {
    {"options", set_options},   {"start", start},         {"claim", claim_variable},
    {"features", set_features}, {"lock", offer_lock},     {"enroll", enroll},
    {"drivers", drivers},       {"key", read_key},        {"grid", set_text_mode},
    {"order", set_boot_order},  {"vmm", open_vmm_volume}, {"overrun", overrun_buffer},
};

} // namespace

extern "C" EFIAPI EFI_STATUS launcher_entry(EFI_HANDLE, EFI_SYSTEM_TABLE *);

EFIAPI EFI_STATUS launcher_entry(EFI_HANDLE handle, EFI_SYSTEM_TABLE *system_table) {
    set_firmware_tables(system_table);
    print_with_status(EFI_SUCCESS, "launcher: running\n");

    launcher self = {handle};
    pool_buffer script;
    ASSERT(handle_protocol(handle, &self.image) == EFI_SUCCESS);
    ASSERT(open_volume(self.image->DeviceHandle, &self.root) == EFI_SUCCESS);
    ASSERT(file_read(self.root.get(), u"\\launcher.conf", 0, 0, &script) == EFI_SUCCESS);

    auto *text = reinterpret_cast<char *>(script.data.get());
    size_t pos = 0;
    for (char *name = nullptr, *argument = nullptr; line_get_key_value(text, "=", &pos, &name, &argument);)
        for (const auto &command : COMMANDS)
            if (strncmp8(name, command.name) == 0)
                print_with_status(command.carry_out(&self, xstrn8_to_16(argument).get()),
                                  "launcher: %s gave %m\n", name);

    RT->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
    halt_forever();
}

} // namespace fenrova
