// Add-ons: signed images that carry extra sections. They go through the firmware's image loader so that
// Secure Boot verifies them, and are copied from and unloaded without ever being started.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

// One section of one add-on. Both are pool copies that belong to the list.
struct named_addon {
    const char16_t *file_name;
    iovec section_data;
};

void named_addon_free_many(named_addon *a, size_t n);

using addon_list = pool_array<named_addon>;

// Everything is in the order of loading.
struct addon_set {
    pool_ptr<char16_t> cmdline;
    addon_list devicetrees;
    addon_list initrds;
    addon_list ucodes;

    ~addon_set();
};

// Appends the add-ons of one directory on the image's volume, by name. One that cannot be used is logged and
// skipped. `uname` is the image's kernel release, or null. What was appended before a failure stays.
EFI_STATUS load_addons(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                       const char16_t *directory, const char *uname, addon_set *addons);

// The global add-ons, then the image's own.
void load_all_addons(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const char *uname,
                     addon_set *addons);

} // namespace fenrova
