// The image loader, Secure Boot and shim. Images are loaded as they lie in their files.

#include "firmware/samples.hpp"
#include "firmware/services.hpp"

namespace fenrova {
namespace {

constexpr uint64_t SUBSYSTEM_BOOT_SERVICE_DRIVER = 11;

std::optional<bytes> read_file(const EFI_DEVICE_PATH *path) {
    // Moves the local copy of the path past the device's part, so that the checks below see the
    // file node.
    EFI_HANDLE device = find_device(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::GUID, &path);
    if (!device || path->Type != MEDIA_DEVICE_PATH || path->SubType != MEDIA_FILEPATH_DP)
        return {};

    // Takes off the four-byte header and the closing NUL: a node for "ab" is 10 bytes long, and
    // (10 - 4) / 2 - 1 = 2.
    std::u16string name((path->Length - 4) / 2 - 1, u'\0');
    copy_bytes(name.data(), path + 1, name.size() * 2);
    for (auto &volume : fw().volumes)
        if (const fake_file *file = volume.handle == device ? volume.find(name) : nullptr)
            return file->content;
    return {};
}

EFI_STATUS authenticate(const bytes &image) {
    // A missing variable compares unequal, so signatures count only when the value is the single
    // byte 1.
    bool enforcing = fw().variable(EFI_GLOBAL_VARIABLE, u"SecureBoot") == "\1";
    return !enforcing || image.ends_with(FIRMWARE_SIGNATURE) ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

EFIAPI EFI_STATUS authenticate_path(const EFI_SECURITY_ARCH_PROTOCOL *, uint32_t,
                                    const EFI_DEVICE_PATH *path) {
    // A file that cannot be read counts as empty, which is refused under Secure Boot and accepted
    // otherwise.
    return authenticate(read_file(path).value_or(""));
}

EFIAPI EFI_STATUS authenticate_buffer(const EFI_SECURITY2_ARCH_PROTOCOL *, const EFI_DEVICE_PATH *,
                                      const void *image, size_t size, BOOLEAN) {
    return authenticate(bytes_at(image, size));
}

SYSV_ABI EFI_STATUS shim_verify(const void *image, uint32_t size) {
    MAY_FAIL("Verify");
    // Looks for shim's own signature whatever the SecureBoot variable says, and does not accept
    // the firmware's.
    return bytes_at(image, size).ends_with(SHIM_SIGNATURE) ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

bool has_protocol(const EFI_GUID &guid) {
    for (auto &handle : fw().handles)
        if (find_interface(&handle, guid))
            return true;
    return false;
}

EFI_STATUS ask_security(const EFI_DEVICE_PATH *path, const void *image, size_t size) {
    fake_loader &loader = fw().loader;
    // Calls through the protocol's members and not the functions above, so a hook that the program
    // has put there gets asked. The older protocol is used only when no handle carries the newer
    // one.
    if (has_protocol(EFI_SECURITY2_ARCH_PROTOCOL::GUID))
        return call_efi(loader.security2.FileAuthentication, &loader.security2, path, image, size, BOOLEAN{});
    return call_efi(loader.security.FileAuthenticationState, &loader.security, 0U, path);
}

EFIAPI EFI_STATUS load_image(BOOLEAN, EFI_HANDLE parent, const EFI_DEVICE_PATH *path, const void *source,
                             size_t size, EFI_HANDLE *handle) {
    MAY_FAIL("LoadImage");
    // An image in memory takes precedence, and then the path serves only for the security check
    // and the record.
    auto file = source ? bytes_at(source, size) : read_file(path);
    if (!file)
        return EFI_NOT_FOUND;
    if (!file->starts_with("MZ") || file->size() < EFI_PAGE_SIZE)
        return EFI_LOAD_ERROR;

    // As UEFI prescribes, an image that is refused for its signature is loaded all the same.
    EFI_STATUS verdict = ask_security(path, source ? source : file->data(), file->size());
    uint8_t *base = take_pages(file->size(), EfiLoaderCode, UINT64_MAX);
    file->copy(reinterpret_cast<char *>(base), file->size());

    // Decides the code type below, by which start_image later tells drivers from applications.
    bool is_driver = le_at(*file, PE_SUBSYSTEM, 2) == SUBSYSTEM_BOOT_SERVICE_DRIVER;
    *handle = &fw().handles.emplace_back(fake_handle{.made_by_program = true});
    // Elements of a map keep their addresses, so the installed pointer holds until discard_image
    // erases the entry.
    fw().install(
        &(fw().loader.images[*handle] = {.ParentHandle = parent,
                                         .FilePath = path,
                                         .ImageBase = base,
                                         .ImageSize = file->size(),
                                         .ImageCodeType = is_driver ? EfiBootServicesCode : EfiLoaderCode}),
        *handle);
    // The handle is set even when this is a security violation, so the caller has to unload the
    // image or it stays among the leftovers.
    return verdict;
}

void discard_image(EFI_HANDLE handle) {
    // The base address is read from the entry, so the pages must go back before the entry is
    // erased.
    give_back_pages(static_cast<uint8_t *>(fw().loader.images.at(handle).ImageBase));
    fw().loader.images.erase(handle);
    remove_handle(handle);
}

// An injected failure is a refusal to start, which leaves the image loaded. Of the images that have run, only
// a driver that succeeded stays.
EFIAPI EFI_STATUS start_image(EFI_HANDLE handle, size_t *, char16_t **) {
    MAY_FAIL("StartImage");
    EFI_STATUS status = fw().loader.on_start(handle);
    // An application goes after every run, whatever its status, and its handle is invalid once
    // this returns. A driver goes only if it failed.
    if (status != EFI_SUCCESS || fw().loader.images.at(handle).ImageCodeType == EfiLoaderCode)
        discard_image(handle);
    return status;
}

EFIAPI EFI_STATUS unload_image(EFI_HANDLE handle) {
    if (!fw().loader.images.contains(handle)) {
        fw().misuses.emplace_back("UnloadImage of what is not loaded");
        return EFI_INVALID_PARAMETER;
    }

    discard_image(handle);
    // Asked after the image is gone, unlike in start_image: an injected failure is reported, but
    // the handle is no longer valid.
    return fw().enter("UnloadImage");
}

} // namespace

void firmware::enable_secure_boot() {
    set_variable(EFI_GLOBAL_VARIABLE, u"SecureBoot", "\1");
}

// Turns false as soon as either hook is replaced, and leftovers() then reports an override until
// both are put back.
bool firmware::security_hooks_are_own() const {
    return loader.security.FileAuthenticationState == authenticate_path &&
           loader.security2.FileAuthentication == authenticate_buffer;
}

void attach_loader() {
    // These three are only filled in. Which of them the program can find depends on what is then
    // installed on a handle.
    fw().loader.security = {authenticate_path};
    fw().loader.security2 = {authenticate_buffer};
    fw().loader.shim_lock = {shim_verify};
    fw().boot_services.LoadImage = load_image;
    fw().boot_services.StartImage = start_image;
    fw().boot_services.UnloadImage = unload_image;
}

} // namespace fenrova
