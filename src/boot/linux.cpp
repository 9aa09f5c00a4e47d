#include "boot/linux.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-log.hpp"
#include "boot/initrd.hpp"
#include "boot/linux_x86.hpp"
#include "boot/pe/headers.hpp"
#include "boot/pe/kernel.hpp"
#include "boot/secure-boot/override.hpp"
#include "boot/secure-boot/state.hpp"
#include "boot/shim.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr EFI_GUID kernel_vendor_node_guid = make_guid("55c5d1f8-04cd-46b5-8a20-e56cbb3052d0");

// What both ways of starting a kernel by its PE entry point work from.
struct kernel_launch {
    EFI_HANDLE parent;
    const EFI_LOADED_IMAGE_PROTOCOL *parent_image;
    const char16_t *cmdline;
    iovec kernel;
    iovec initrd;
    pe_kernel_facts facts;
};

void withdraw_initrd(EFI_HANDLE initrd_handle) {
    (void) initrd_deregister(initrd_handle);
}

using offered_initrd = owner<void, withdraw_initrd>;

pool_ptr<EFI_DEVICE_PATH> make_kernel_device_path(const EFI_LOADED_IMAGE_PROTOCOL *parent_image) {
    static constexpr VENDOR_DEVICE_PATH NODE = {.Guid = kernel_vendor_node_guid};

    const EFI_DEVICE_PATH *parent_path = parent_image->FilePath ? parent_image->FilePath : &END_ENTIRE_NODE;
    return device_path_replace_node(parent_path, nullptr, &NODE.Header);
}

void set_load_options(EFI_LOADED_IMAGE_PROTOCOL *image, const char16_t *cmdline) {
    if (!cmdline)
        return;

    image->LoadOptions = cmdline;
    image->LoadOptionsSize = static_cast<uint32_t>(string_bytes16(cmdline).length);
}

EFI_STATUS call_entry_point(iovec image, uint32_t entry_rva, EFI_HANDLE handle) {
    auto entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(pointer_to(address_of(image.start) + entry_rva));
    return entry(handle, ST);
}

// Our own signature covers the kernel, but the firmware has to be told so. Shim's image loader cannot be
// told: it takes a kernel without a trusted signature of its own only if it remembers the sections of the
// image that it verified, as shim 16.1 does.
EFI_STATUS load_kernel_image(const kernel_launch &launch, const EFI_DEVICE_PATH *path, owned_image *ret) {
    kernel_validation_context context = {launch.kernel.start, launch.kernel.length, path};
    bool overridden = !shim_image_loader_present();

    if (overridden)
        install_security_override(validate_payload, &context);
    auto status = BS->LoadImage(false, launch.parent, path, context.buffer, context.size, ret->out());
    if (overridden)
        remove_security_override();
    return status;
}

EFI_STATUS load_via_boot_services(const kernel_launch &launch) {
    owned_image handle;
    auto path = make_kernel_device_path(launch.parent_image);
    if (load_kernel_image(launch, path.get(), &handle) != EFI_SUCCESS)
        return log_error(EFI_LOAD_ERROR, "Error loading inner kernel with shim: %m");

    EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
    if (handle_protocol(handle.get(), &image) != EFI_SUCCESS)
        return log_error(EFI_LOAD_ERROR, "Error getting kernel image from protocol from shim: %m");
    set_load_options(image, launch.cmdline);
    iovec loaded = image_bytes(image);

    offered_initrd offer;
    if (auto status = initrd_register(launch.initrd.start, launch.initrd.length, offer.out());
        status != EFI_SUCCESS)
        return log_error(status, "Error registering initrd: %m");

    log_pause();
    auto status = start_image(&handle);

    // The firmware loads an image for another machine, but will not start it. So that one is still loaded.
    uint32_t compat_entry_rva = launch.facts.compat_entry_rva;
    if (handle && status == EFI_UNSUPPORTED && compat_entry_rva != 0 && compat_entry_rva < loaded.length)
        status = call_entry_point(loaded, compat_entry_rva, handle.get());

    return log_error(status, "Error starting kernel image with shim: %m");
}

EFI_STATUS check_section(const IMAGE_SECTION_HEADER &section, iovec kernel, size_t image_size) {
    if (section.PointerToRelocations != 0)
        return log_error(EFI_LOAD_ERROR,
                         "Inner kernel image contains sections with relocations, which we do not support.");
    if (section.SizeOfRawData == 0)
        return EFI_SUCCESS;

    if (size_t{section.VirtualAddress} + section.SizeOfRawData > image_size)
        return log_error(EFI_LOAD_ERROR, "Section would write outside of memory");
    if (!lies_inside(kernel, section.PointerToRawData, section.SizeOfRawData))
        return log_error(EFI_LOAD_ERROR, "Bad kernel image: %m");
    return EFI_SUCCESS;
}

// The section has passed `check_section`. Its uninitialised tail is cut at the end of the image.
void place_section(const IMAGE_SECTION_HEADER &section, iovec kernel, uint8_t *image, size_t image_size) {
    if (section.VirtualAddress >= image_size)
        return;

    iovec raw = slice(kernel, section.PointerToRawData, section.SizeOfRawData);
    uint8_t *tail = append_bytes(image + section.VirtualAddress, raw);

    size_t size = min<size_t>(section.VirtualSize, image_size - section.VirtualAddress);
    if (size > raw.length)
        memset(tail, 0, size - raw.length);
}

// Everywhere else, the pages hold zeros or whatever was in them before.
bool is_in_a_section(uint32_t rva, pe_section_table sections) {
    for (const auto &section : sections)
        if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData)
            return true;
    return false;
}

// Nothing is allocated until the whole kernel has been found sound.
EFI_STATUS place_kernel(iovec kernel, const pe_kernel_facts &facts, page_allocation *ret_pages) {
    if (auto status = pe_kernel_check_no_relocation(kernel); status != EFI_SUCCESS)
        return status;

    // This refuses a kernel that names no machine, so an entry from ".compat" never gets further.
    pe_section_table sections;
    if (auto status = pe_section_table_from_base(kernel, &sections); status != EFI_SUCCESS)
        return log_error(status, "Cannot read sections: %m");

    for (const auto &section : sections)
        if (auto status = check_section(section, kernel, facts.image_size); status != EFI_SUCCESS)
            return status;
    if (facts.entry_rva == 0 || !is_in_a_section(facts.entry_rva, sections))
        return log_error(EFI_LOAD_ERROR, "Bad kernel image: %m");

    *ret_pages = xmalloc_pages(AllocateAnyPages, EfiLoaderCode, pages_for(facts.image_size), 0);
    for (const auto &section : sections)
        place_section(section, kernel, ret_pages->data(), facts.image_size);
    return EFI_SUCCESS;
}

EFI_STATUS load_by_placement(const kernel_launch &launch) {
    page_allocation pages;
    if (auto status = place_kernel(launch.kernel, launch.facts, &pages); status != EFI_SUCCESS)
        return status;

    auto image = xnew<EFI_LOADED_IMAGE_PROTOCOL>();
    auto path = make_kernel_device_path(launch.parent_image);
    image[0] = {
        .Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION,
        .ParentHandle = launch.parent,
        .SystemTable = ST,
        .DeviceHandle = launch.parent_image->DeviceHandle,
        .FilePath = path.get(),
        .ImageBase = pages.data(),
        .ImageSize = launch.facts.image_size,
        .ImageCodeType = EfiLoaderCode,
        .ImageDataType = EfiLoaderData,
    };
    set_load_options(image.get(), launch.cmdline);

    offered_initrd offer;
    if (auto status = initrd_register(launch.initrd.start, launch.initrd.length, offer.out());
        status != EFI_SUCCESS)
        return log_error(status, "Error registering initrd: %m");

    const EFI_GUID *guid = &EFI_LOADED_IMAGE_PROTOCOL::GUID;
    EFI_HANDLE handle = nullptr;
    if (auto status = BS->InstallMultipleProtocolInterfaces(&handle, guid, image.get(), nullptr);
        status != EFI_SUCCESS)
        return log_error(status, "Cannot install loaded image protocol: %m");

    log_pause();
    auto kernel_status = call_entry_point(image_bytes(image.get()), launch.facts.entry_rva, handle);

    if (auto status = BS->UninstallMultipleProtocolInterfaces(handle, guid, image.get(), nullptr);
        status != EFI_SUCCESS)
        return log_error(status, "Cannot uninstall loaded image protocol: %m");
    return log_error(kernel_status, "Error starting kernel image: %m");
}

// Shim expects to see the next stage go through LoadImage, where that can be made to accept the kernel.
bool shim_wants_boot_services() {
    return secure_boot_active() &&
           (shim_image_loader_present() || (shim_lock_present() && security_arch_protocols_available()));
}

} // namespace

bool validate_payload(const void *context, const EFI_DEVICE_PATH *device_path, const void *image_buffer,
                      size_t image_buffer_size) {
    ASSERT(context);

    const auto *kernel = static_cast<const kernel_validation_context *>(context);
    if (device_path != kernel->device_path)
        return false;

    // The older of the two security protocols asks about the path alone.
    return !image_buffer || (image_buffer == kernel->buffer && image_buffer_size == kernel->size);
}

EFI_STATUS linux_exec(EFI_HANDLE parent, const char16_t *cmdline, const iovec *kernel, const iovec *initrd) {
    ASSERT(parent);
    ASSERT(iovec_is_set(kernel));
    ASSERT(iovec_is_valid(initrd));

    pe_kernel_facts facts = {};
    auto status = pe_kernel_info(*kernel, &facts);
    if (status == EFI_UNSUPPORTED)
        return linux_exec_efi_handover(parent, cmdline, kernel, initrd, pe_kernel_image_size(*kernel));
    if (status != EFI_SUCCESS)
        return log_error(status, "Bad kernel image: %m");

    EFI_LOADED_IMAGE_PROTOCOL *parent_image = nullptr;
    status = handle_protocol(parent, &parent_image);
    if (status != EFI_SUCCESS)
        return log_error(status, "Cannot get parent loaded image: %m");

    kernel_launch launch = {parent, parent_image, cmdline, *kernel, initrd ? *initrd : iovec{}, facts};
    return shim_wants_boot_services() ? load_via_boot_services(launch) : load_by_placement(launch);
}

} // namespace fenrova
