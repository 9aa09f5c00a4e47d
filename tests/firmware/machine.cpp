/*
 * Boots the stub inside the test process and gathers what it hands to the kernel. The constructor
 * prepares the disk, the volume and the loaded-image record; `boot` wraps sections in a PE image
 * and calls the stub's entry directly. Control comes back through `pe_entry`, as the loader's
 * start hook or by way of the jump code, or through `handover_entry`. The first fills
 * `kernel_saw`, the second passes `boot_params` to `on_handover`. Both are plain functions without
 * a context, so they find the machine through `fw()`.
 */
#include "firmware/machine.hpp"

#include "boot/stub/entry.hpp"
#include "efi/dt-fixup.hpp"
#include "efi/load-file2.hpp"
#include "firmware/services.hpp"

namespace fenrova {
namespace {

machine &host() {
    // Holds only while the current firmware is a `machine`; the cast does not check it.
    return static_cast<machine &>(fw());
}

// As Linux does it: one call for the size, one for the bytes.
std::optional<bytes> fetch_initrd() {
    const auto *path =
        fw().keep_path(path_node(4, 3, from_hex("27e46855fc683d4fac74ca555231cc68")) + END_NODE);
    EFI_HANDLE provider = find_device(EFI_LOAD_FILE2_PROTOCOL::GUID, &path);
    if (!provider)
        return {};

    auto *source = static_cast<EFI_LOAD_FILE2_PROTOCOL *>(
        const_cast<void *>(find_interface(provider, EFI_LOAD_FILE2_PROTOCOL::GUID)));
    // Without a buffer, the first call can only fill in the size; the second gets a buffer of
    // exactly that size. Neither status is looked at. A missing provider gives no value, which
    // differs from an empty initrd.
    size_t size = 0;
    (void) source->LoadFile(source, path, false, &size, nullptr);
    bytes initrd = zeros(size);
    (void) source->LoadFile(source, path, false, &size, initrd.data());
    return initrd;
}

EFIAPI EFI_STATUS pe_entry(EFI_HANDLE handle, EFI_SYSTEM_TABLE *) {
    const auto *image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL *>(
        find_interface(handle, EFI_LOADED_IMAGE_PROTOCOL::GUID));
    // Emplaced before the notes are asked for, so a start is on record even when
    // `kernel_takes_notes` is false.
    kernel_report &report = host().kernel_saw.emplace(kernel_report{*image});
    if (host().kernel_takes_notes) {
        report.memory = bytes_at(image->ImageBase, image->ImageSize);
        report.file_path = path_nodes(image->FilePath);
        report.load_options = bytes_at(image->LoadOptions, image->LoadOptionsSize);
        report.initrd = fetch_initrd();
        report.devicetree_page = bytes_at(configuration_table_lookup(&EFI_DTB_TABLE_GUID), EFI_PAGE_SIZE);
    }
    return host().kernel_status;
}

SYSV_ABI void handover_entry(EFI_HANDLE parent, EFI_SYSTEM_TABLE *system_table, const uint8_t *boot_params) {
    if (parent != host().stub_handle || system_table != &fw().system_table)
        fw().misuses.emplace_back("wrong arguments for the handover");
    host().on_handover(boot_params);
}

template <typename Function>
bytes jump_to(Function *function) {
    // Two bytes of opcode, eight of address, two of jump. The address is absolute, so the code
    // works wherever it is copied, and the caller's arguments and return address stay in place.
    return "\x48\xB8" + bytes_of(function) + "\xFF\xE0"; // movabs function, %rax; jmp *%rax
}

} // namespace

bytes pe_entry_code() {
    return jump_to(pe_entry);
}

bytes handover_entry_code() {
    return jump_to(handover_entry);
}

machine::machine()
    : esp(add_volume(DISK_NODE + partition_node(1, ESP) + END_NODE)), stub_handle(add_handle()) {
    static const bytes DISK = gpt_disk({ESP});
    add_disk(DISK_NODE + END_NODE, DISK);

    stub_image.DeviceHandle = esp.handle;
    stub_image.FilePath = keep_path(file_node(u"\\EFI\\Linux\\os+2-1.efi") + END_NODE);
    install(&stub_image, stub_handle);
    loader.on_start = [](EFI_HANDLE handle) { return pe_entry(handle, nullptr); };
}

EFI_STATUS machine::boot(const section_list &sections) {
    return boot_image(pe_image(sections));
}

EFI_STATUS machine::boot_image(const bytes &image) {
    stub_image.ImageBase = const_cast<void *>(keep(image).start);
    stub_image.ImageSize = image.size();
    return call_efi(stub_efi_entry, stub_handle, &system_table);
}

void machine::set_options(const std::u16string &text) {
    stub_image.LoadOptions = keep(utf16(text)).start;
    stub_image.LoadOptionsSize = utf16(text).size();
}

void machine::add_shim_lock() {
    install(&loader.shim_lock);
    install(&loader.security);
    install(&loader.security2);
}

void machine::add_addon(const std::u16string &path, const section_list &sections, const bytes &signature) {
    // The signature follows the last section, outside the image size given in the header.
    esp.add(path, pe_image(sections) + signature);
}

} // namespace fenrova
