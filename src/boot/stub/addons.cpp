#include "boot/stub/addons.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/shim.hpp"
#include "boot/stub/sections.hpp"
#include "boot/util/directory.hpp"
#include "boot/util/text.hpp"

namespace fenrova {
namespace {

int compare_addon_names(const char16_t *a, const char16_t *b) {
    return strncmp16(a, b, SIZE_MAX);
}

EFI_STATUS load_addons_from_dir(EFI_FILE_PROTOCOL *root, const char16_t *directory, name_list *ret_names) {
    ASSERT(root);

    owned_file dir;
    auto status = open_directory(root, directory, &dir);
    if (status == EFI_NOT_FOUND)
        return EFI_SUCCESS;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to open addons directory '%ls': %m", directory);

    status = list_files(dir.get(), u".addon.efi", nullptr, compare_addon_names, ret_names);
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to read addons directory of loaded image: %m");
    return EFI_SUCCESS;
}

// EFI_NOT_FOUND: the add-on has nothing to offer.
EFI_STATUS find_addon_sections(const EFI_LOADED_IMAGE_PROTOCOL *addon, uki_sections *sections) {
    if (auto status = pe_memory_locate_sections(image_bytes(addon), uki_section_names, sections->locations);
        status != EFI_SUCCESS)
        return status;

    const uki_section useful[] = {UKI_SECTION_CMDLINE, devicetree_section(*sections), UKI_SECTION_INITRD,
                                  UKI_SECTION_UCODE};
    for (uki_section section : useful)
        if (has_section(*sections, section))
            return EFI_SUCCESS;
    return EFI_NOT_FOUND;
}

// Only as far as the add-on's text goes, so that one add-on can serve a whole series of kernels.
bool fits_kernel(const char *uname, iovec addon_uname) {
    return !uname || !addon_uname.start ||
           strncmp8(uname, static_cast<const char *>(addon_uname.start), addon_uname.length) == 0;
}

void keep_copy(const char16_t *name, iovec section, addon_list *list) {
    if (!section.start)
        return;

    void *copy = memcpy(xmalloc(section.length), section.start, section.length);
    array_append(list, {xstrndup16(name).release(), {copy, section.length}});
}

void take_sections(const char16_t *name, const EFI_LOADED_IMAGE_PROTOCOL *addon, const uki_sections &sections,
                   addon_set *addons) {
    if (auto text = pe_section_to_str16(addon, sections, UKI_SECTION_CMDLINE)) {
        const char16_t *earlier = addons->cmdline ? addons->cmdline.get() : u"";
        addons->cmdline = format_with_status(EFI_SUCCESS, "%ls%ls%ls", earlier, *earlier ? u" " : u"",
                                             cmdline_normalize_whitespace(text.get()));
    }

    keep_copy(name, section_bytes(addon, sections, devicetree_section(sections)), &addons->devicetrees);
    keep_copy(name, section_bytes(addon, sections, UKI_SECTION_INITRD), &addons->initrds);
    keep_copy(name, section_bytes(addon, sections, UKI_SECTION_UCODE), &addons->ucodes);
}

} // namespace

void named_addon_free_many(named_addon *a, size_t n) {
    ASSERT(a || n == 0);

    for (size_t i = 0; i < n; i++) {
        pool_free(a[i].file_name);
        pool_free(a[i].section_data.start);
        a[i] = {};
    }
    pool_free(a);
}

addon_set::~addon_set() {
    named_addon_free_many(ucodes.items.release(), ucodes.count);
    named_addon_free_many(initrds.items.release(), initrds.count);
    named_addon_free_many(devicetrees.items.release(), devicetrees.count);
}

EFI_STATUS load_addons(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                       const char16_t *directory, const char *uname, addon_set *addons) {
    ASSERT(stub_image);
    ASSERT(loaded_image);

    owned_file root;
    if (auto status = open_image_volume(loaded_image, &root); status != EFI_SUCCESS)
        return log_error(status, "Unable to open root directory: %m");

    name_list names;
    if (root)
        if (auto status = load_addons_from_dir(root.get(), directory, &names); status != EFI_SUCCESS)
            return status;

    for (const char16_t *name : names) {
        auto path = format_with_status(EFI_SUCCESS, "%ls\\%ls", directory, name);
        pool_ptr<EFI_DEVICE_PATH> device_path;
        if (auto status = make_file_device_path(loaded_image->DeviceHandle, path.get(), &device_path);
            status != EFI_SUCCESS)
            return log_error(status, "Error making device path for %ls: %m", path.get());

        owned_image handle;
        if (auto status = shim_load_image(stub_image, device_path.get(), false, &handle);
            status != EFI_SUCCESS) {
            (void) log_error(status, "Failed to read '%ls' from '%ls', ignoring: %m", name, path.get());
            continue;
        }

        EFI_LOADED_IMAGE_PROTOCOL *addon = nullptr;
        if (auto status = handle_protocol(handle.get(), &addon); status != EFI_SUCCESS)
            return log_error(status, "Failed to find protocol in %ls: %m", name);

        uki_sections sections;
        if (auto status = find_addon_sections(addon, &sections); status != EFI_SUCCESS)
            (void) log_error(
                status,
                "Unable to locate embedded .cmdline/.dtb/.dtbauto/.initrd/.ucode sections in %ls, ignoring: %m",
                name);
        else if (has_section(sections, UKI_SECTION_LINUX))
            (void) log_error(EFI_INVALID_PARAMETER, "%ls is a UKI, not an addon, ignoring.", name);
        else if (!fits_kernel(uname, section_bytes(addon, sections, UKI_SECTION_UNAME)))
            (void) log_error(EFI_INVALID_PARAMETER, ".uname mismatch between %ls and UKI, ignoring", name);
        else
            take_sections(name, addon, sections, addons);
    }
    return EFI_SUCCESS;
}

void load_all_addons(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const char *uname,
                     addon_set *addons) {
    ASSERT(loaded_image);

    if (auto status = load_addons(stub_image, loaded_image, u"\\loader\\addons", uname, addons);
        status != EFI_SUCCESS)
        (void) log_error(status, "Error loading global addons, ignoring: %m");

    if (auto own_dir = extra_dir_from_file_path(loaded_image->FilePath))
        if (auto status = load_addons(stub_image, loaded_image, own_dir.get(), uname, addons);
            status != EFI_SUCCESS)
            (void) log_error(status, "Error loading UKI-specific addons, ignoring: %m");
}

} // namespace fenrova
