#include "boot/stub/initrd-assembly.hpp"

#include "boot/cpio/pack.hpp"
#include "boot/efi-log.hpp"
#include "boot/util/firmware.hpp"

namespace fenrova {
namespace {

// The kernel looks for the next archive only at such a boundary.
constexpr size_t PIECE_ALIGNMENT = 4;

constexpr const char16_t *OWN_EXTRA_DIR = nullptr;

constexpr struct {
    initrd_slot slot;
    cpio_source source;
    cpio_target target;
    measured_flag measured_flags::*flag;
} sidecar_archive_list[] = {
    {SLOT_CREDENTIALS,
     {OWN_EXTRA_DIR, u".cred", nullptr},
     {".extra/credentials", 0500, 0400, PCR_KERNEL_PARAMETERS, u"Credentials initrd"},
     &measured_flags::kernel_parameters_measured},
    {SLOT_GLOBAL_CREDENTIALS,
     {u"\\loader\\credentials", u".cred", nullptr},
     {".extra/global_credentials", 0500, 0400, PCR_KERNEL_PARAMETERS, u"Global credentials initrd"},
     &measured_flags::kernel_parameters_measured},
    {SLOT_SYSEXT,
     {OWN_EXTRA_DIR, u".raw", u".confext.raw"},
     {".extra/sysext", 0555, 0444, PCR_INITRD_SYSEXTS, u"System extension initrd"},
     &measured_flags::initrd_sysexts_measured},
    {SLOT_GLOBAL_SYSEXT,
     {u"\\loader\\extensions", u".raw", u".confext.raw"},
     {".extra/global_sysext", 0555, 0444, PCR_INITRD_SYSEXTS, u"Global system extension initrd"},
     &measured_flags::initrd_sysexts_measured},
    {SLOT_CONFEXT,
     {OWN_EXTRA_DIR, u".confext.raw", nullptr},
     {".extra/confext", 0555, 0444, PCR_KERNEL_PARAMETERS, u"Configuration extension initrd"},
     &measured_flags::initrd_confexts_measured},
    {SLOT_GLOBAL_CONFEXT,
     {u"\\loader\\extensions", u".confext.raw", nullptr},
     {".extra/global_confext", 0555, 0444, PCR_KERNEL_PARAMETERS, u"Global configuration extension initrd"},
     &measured_flags::initrd_confexts_measured},
};

constexpr struct {
    uki_section section;
    initrd_slot slot;
    const char16_t *file_name;
} embedded_initrd_table[] = {
    {UKI_SECTION_PCRSIG, SLOT_PCR_SIGNATURE, u"tpm2-pcr-signature.json"},
    {UKI_SECTION_PCRPKEY, SLOT_PCR_PUBLIC_KEY, u"tpm2-pcr-public-key.pem"},
    {UKI_SECTION_PROFILE, SLOT_PROFILE, u"profile"},
    {UKI_SECTION_OSREL, SLOT_OS_RELEASE, u"os-release"},
};

void generate_sidecar_initrds(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, initrd_assembly *initrd,
                              measured_flags *measured) {
    ASSERT(loaded_image);

    for (const auto &row : sidecar_archive_list) {
        pool_buffer *archive = &initrd->archives[row.slot];
        bool was_measured = false;
        if (pack_cpio(loaded_image, row.source, row.target, archive, &was_measured) == EFI_SUCCESS)
            merge_measured_flag(&(measured->*row.flag), was_measured);
        initrd->slots[row.slot] = archive->view();
    }
}

void generate_embedded_initrds(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                               initrd_assembly *initrd) {
    // Not measured again: these are sections of the image.
    static constexpr cpio_target TARGET = {".extra", 0555, 0444, PCR_NONE, nullptr};

    ASSERT(loaded_image);

    for (const auto &row : embedded_initrd_table) {
        pool_buffer *archive = &initrd->archives[row.slot];
        if (iovec data = section_bytes(loaded_image, sections, row.section); data.start)
            (void) pack_cpio_literal(data.start, data.length, row.file_name, TARGET, archive, nullptr);
        initrd->slots[row.slot] = archive->view();
    }
}

void lookup_embedded_initrds(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                             initrd_assembly *initrd) {
    ASSERT(loaded_image);

    initrd->slots[SLOT_INITRD_SECTION] = section_bytes(loaded_image, sections, UKI_SECTION_INITRD);
    initrd->slots[SLOT_UCODE_SECTION] = section_bytes(loaded_image, sections, UKI_SECTION_UCODE);
}

void append_piece(initrd_assembly *initrd, iovec piece) {
    if (iovec_is_set(&piece))
        array_append(&initrd->pieces, piece);
}

// Backwards, because the kernel takes the first microcode that it finds, and the last add-on should win.
void measure_and_append_ucode_addons(const named_addon *ucode_addons, size_t n_ucode_addons,
                                     initrd_assembly *initrd, measured_flags *measured) {
    ASSERT(ucode_addons || n_ucode_addons == 0);

    for (size_t i = n_ucode_addons; i > 0; i--) {
        const named_addon &addon = ucode_addons[i - 1];
        if (auto status = measure_addon(addon, EVENT_TAG_UCODE_ADDON, measured); status != EFI_SUCCESS) {
            (void) log_error(status, "Unable to extend PCR %i with UCODE addon '%ls': %m",
                             PCR_KERNEL_PARAMETERS, addon.file_name);
            return;
        }
        append_piece(initrd, addon.section_data);
    }
}

void measure_and_append_initrd_addons(const named_addon *initrd_addons, size_t n_initrd_addons,
                                      initrd_assembly *initrd, measured_flags *measured) {
    ASSERT(initrd_addons || n_initrd_addons == 0);

    for (size_t i = 0; i < n_initrd_addons; i++) {
        const named_addon &addon = initrd_addons[i];
        if (auto status = measure_addon(addon, EVENT_TAG_INITRD_ADDON, measured); status != EFI_SUCCESS) {
            (void) log_error(status, "Unable to extend PCR %i with INITRD addon '%ls': %m",
                             PCR_KERNEL_PARAMETERS, addon.file_name);
            return;
        }
        append_piece(initrd, addon.section_data);
    }
}

// Below 4 GiB if possible, where every kernel can reach it without another copy.
page_allocation allocate_initrd(size_t size) {
    EFI_PHYSICAL_ADDRESS address = ADDRESS_32_MAX;
    if (BS->AllocatePages(AllocateMaxAddress, EfiLoaderData, pages_for(size), &address) == EFI_SUCCESS)
        return {address, pages_for(size)};
    return xmalloc_pages(AllocateAnyPages, EfiLoaderData, pages_for(size), 0);
}

} // namespace

void gather_initrds(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                    const addon_set &addons, initrd_assembly *initrd, measured_flags *measured) {
    generate_sidecar_initrds(loaded_image, initrd, measured);
    generate_embedded_initrds(loaded_image, sections, initrd);
    lookup_embedded_initrds(loaded_image, sections, initrd);

    measure_and_append_ucode_addons(addons.ucodes.begin(), addons.ucodes.count, initrd, measured);
    for (iovec slot : initrd->slots)
        append_piece(initrd, slot);
    measure_and_append_initrd_addons(addons.initrds.begin(), addons.initrds.count, initrd, measured);
}

EFI_STATUS combine_initrds(const iovec *initrds, size_t n_initrds, page_allocation *ret_pages,
                           iovec *ret_initrd) {
    ASSERT(initrds || n_initrds == 0);

    size_t n = 0;
    for (size_t i = 0; i < n_initrds; i++)
        if (!checked_add(&n, initrds[i].length) || !checked_round_up(&n, PIECE_ALIGNMENT))
            return EFI_OUT_OF_RESOURCES;

    page_allocation pages = allocate_initrd(n);
    uint8_t *p = pages.data();
    for (size_t i = 0; i < n_initrds; i++) {
        size_t padding = padding_to(initrds[i].length, PIECE_ALIGNMENT);
        p = append_bytes(p, initrds[i]);
        memset(p, 0, padding);
        p += padding;
    }
    ASSERT_AS(pages.data() + n == p, "PHYSICAL_ADDRESS_TO_POINTER(pages.addr + n) == p");

    *ret_initrd = {pages.data(), n};
    *ret_pages = move(pages);
    return EFI_SUCCESS;
}

EFI_STATUS finish_initrd(initrd_assembly *initrd) {
    const pool_array<iovec> &pieces = initrd->pieces;
    if (pieces.count <= 1) {
        initrd->final_initrd = pieces.count == 1 ? pieces.items[0] : iovec{};
        return EFI_SUCCESS;
    }

    page_allocation pages;
    iovec combined;
    if (auto status = combine_initrds(pieces.begin(), pieces.count, &pages, &combined); status != EFI_SUCCESS)
        return status;

    // Only the copy is kept: the kernel is about to make one more, and needs the memory.
    *initrd = {.pages = move(pages), .final_initrd = combined};
    return EFI_SUCCESS;
}

} // namespace fenrova
