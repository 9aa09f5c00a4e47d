// The sections of a unified kernel image, and of an add-on.
#pragma once

#include "boot/pe/sections.hpp"
#include "efi/loaded-image.hpp"

namespace fenrova {

// They are measured in this order, so a new one goes last.
enum uki_section : uint32_t {
    UKI_SECTION_LINUX,
    UKI_SECTION_OSREL,
    UKI_SECTION_CMDLINE,
    UKI_SECTION_INITRD,
    UKI_SECTION_UCODE,
    UKI_SECTION_SPLASH,
    UKI_SECTION_DTB,
    UKI_SECTION_UNAME,
    UKI_SECTION_SBAT,
    UKI_SECTION_PCRSIG,
    UKI_SECTION_PCRPKEY,
    UKI_SECTION_PROFILE,
    UKI_SECTION_DTBAUTO,
    UKI_SECTION_HWIDS,
    UKI_SECTION_EFIFW,
    UKI_SECTION_COUNT,
};

inline constexpr const char *uki_section_names[] = {
    ".linux", ".osrel",  ".cmdline", ".initrd",  ".ucode",   ".splash", ".dtb",   ".uname",
    ".sbat",  ".pcrsig", ".pcrpkey", ".profile", ".dtbauto", ".hwids",  ".efifw", nullptr,
};
static_assert(count_of(uki_section_names) == UKI_SECTION_COUNT + 1);

struct uki_sections {
    pe_section_location locations[UKI_SECTION_COUNT] = {};
};

inline bool has_section(const uki_sections &sections, uki_section section) {
    return sections.locations[section].virtual_size > 0;
}

// One that was chosen for this machine beats the general one.
inline uki_section devicetree_section(const uki_sections &sections) {
    return has_section(sections, UKI_SECTION_DTBAUTO) ? UKI_SECTION_DTBAUTO : UKI_SECTION_DTB;
}

// The base sections, overlaid with the profile's. Fails, with a message, unless there is a kernel among them.
EFI_STATUS find_sections(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, uint32_t profile,
                         uki_sections *sections);

// A view into the image, and two copies as text. All are null for a section that is absent.
iovec section_bytes(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                    uki_section section);
pool_ptr<char> pe_section_to_str8(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                                  uki_section section);
pool_ptr<char16_t> pe_section_to_str16(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                                       const uki_sections &sections, uki_section section);

} // namespace fenrova
