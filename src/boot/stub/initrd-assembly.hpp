// The one initrd that the kernel gets, out of all its pieces. Of two files with one name, the later wins.
#pragma once

#include "boot/stub/measurements.hpp"

namespace fenrova {

// In the order of the final initrd. Microcode add-ons go before these, and initrd add-ons after them.
enum initrd_slot : size_t {
    SLOT_UCODE_SECTION,
    SLOT_INITRD_SECTION,
    SLOT_CREDENTIALS,
    SLOT_GLOBAL_CREDENTIALS,
    SLOT_SYSEXT,
    SLOT_GLOBAL_SYSEXT,
    SLOT_CONFEXT,
    SLOT_GLOBAL_CONFEXT,
    SLOT_PCR_SIGNATURE,
    SLOT_PCR_PUBLIC_KEY,
    SLOT_OS_RELEASE,
    SLOT_PROFILE,
    INITRD_SLOT_COUNT,
};

struct initrd_assembly {
    iovec slots[INITRD_SLOT_COUNT];
    pool_buffer archives[INITRD_SLOT_COUNT]; // behind the slots that are not sections of the image
    pool_array<iovec> pieces;
    page_allocation pages; // behind the final initrd, when it had to be combined
    iovec final_initrd;
};

// Makes and measures the pieces. Some are views into the image and the add-ons, which must outlive `initrd`.
void gather_initrds(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                    const addon_set &addons, initrd_assembly *initrd, measured_flags *measured);

// Sets `final_initrd`, copying only when there are several pieces. Fails as `combine_initrds` does.
EFI_STATUS finish_initrd(initrd_assembly *initrd);

// EFI_OUT_OF_RESOURCES, without a message: the lengths overflow.
EFI_STATUS combine_initrds(const iovec *initrds, size_t n_initrds, page_allocation *ret_pages,
                           iovec *ret_initrd);

} // namespace fenrova
