#include "boot/stub/sections.hpp"

#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/util/firmware.hpp"

namespace fenrova {

EFI_STATUS find_sections(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, uint32_t profile,
                         uki_sections *sections) {
    ASSERT(loaded_image);

    iovec image = image_bytes(loaded_image);
    pe_section_table table;
    auto status = pe_section_table_from_base(image, &table);
    if (status != EFI_SUCCESS)
        return log_error(status, "Unable to locate PE section table: %m");

    status =
        pe_locate_profile_sections(table, uki_section_names, PE_BASE_PROFILE, image, sections->locations);
    if (status != EFI_SUCCESS)
        return log_error(status, "Unable to locate embedded base PE sections: %m");

    if (profile != PE_BASE_PROFILE) {
        status = pe_locate_profile_sections(table, uki_section_names, profile, image, sections->locations);
        bool has_no_profiles = status == EFI_NOT_FOUND && profile == 0;
        if (status != EFI_SUCCESS && !has_no_profiles)
            return log_error(status, "Unable to locate embedded per-profile PE sections: %m");
    }

    if (!has_section(*sections, UKI_SECTION_LINUX))
        return log_error(EFI_NOT_FOUND, "Image lacks .linux section.");
    return EFI_SUCCESS;
}

iovec section_bytes(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                    uki_section section) {
    return pe_section_bytes(image_bytes(loaded_image), sections.locations[section]);
}

pool_ptr<char> pe_section_to_str8(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                                  uki_section section) {
    ASSERT(loaded_image);

    iovec bytes = section_bytes(loaded_image, sections, section);
    return xstrndup8(static_cast<const char *>(bytes.start), bytes.length);
}

pool_ptr<char16_t> pe_section_to_str16(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                                       const uki_sections &sections, uki_section section) {
    ASSERT(loaded_image);

    iovec bytes = section_bytes(loaded_image, sections, section);
    return bytes.start ? xstrn8_to_16(static_cast<const char *>(bytes.start), bytes.length) : nullptr;
}

} // namespace fenrova
