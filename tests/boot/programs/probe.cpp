// Stands in for the kernel. It prints what it was handed, in hexadecimal, and waits to be switched off. It
// writes to the serial port itself, so that the screen stays as the stub left it.

#include "boot/efi-log.hpp"
#include "boot/random-seed.hpp"
#include "boot/util/cpu.hpp"
#include "boot/util/firmware.hpp"
#include "efi/dt-fixup.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint16_t SERIAL_DATA = 0x3F8, SERIAL_STATUS = 0x3FD;
constexpr uint8_t SERIAL_READY = 0x20;

void send(const char *text, size_t length = SIZE_MAX) {
    for (size_t i = 0; i < length && text[i]; i++) {
        while (!(read_port(SERIAL_STATUS) & SERIAL_READY)) {
        }
        write_port(SERIAL_DATA, text[i]);
    }
}

void report(const char *label, const void *data, size_t size) {
    send(label);
    for (size_t i = 0; i < size; i++) {
        uint8_t byte = static_cast<const uint8_t *>(data)[i];
        send(&LOWER_HEX_DIGITS[byte >> 4], 1);
        send(&LOWER_HEX_DIGITS[byte & 0xF], 1);
    }
}

} // namespace

extern "C" EFIAPI EFI_STATUS probe_entry(EFI_HANDLE, EFI_SYSTEM_TABLE *);

EFIAPI EFI_STATUS probe_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *system_table) {
    set_firmware_tables(system_table);

    EFI_LOADED_IMAGE_PROTOCOL *self = nullptr;
    if (handle_protocol(image, &self) == EFI_SUCCESS)
        report("\nprobe options ", self->LoadOptions, self->LoadOptionsSize);
    if (const auto *header = static_cast<const be32 *>(configuration_table_lookup(&EFI_DTB_TABLE_GUID)))
        report("\nprobe devicetree ", header, header[1]);
    if (const auto *size =
            static_cast<const le32 *>(configuration_table_lookup(&LINUX_EFI_RANDOM_SEED_TABLE_GUID)))
        report("\nprobe seed ", size + 1, *size);

    send("\nprobe finished\n");
    halt_forever();
}

} // namespace fenrova
