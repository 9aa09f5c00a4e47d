// Finding sections by name, within a profile, and for this machine.
//
// `section_names` ends with a null, and `sections` has an element for each name. A lookup writes only the
// elements that it finds, so a second lookup overlays the first. `validate_base` is the image that the table
// describes: a section outside it is passed over. Without it, nothing that depends on the machine is found.
#pragma once

#include "boot/chid.hpp"
#include "boot/pe/headers.hpp"

namespace fenrova {

// The sections before the first ".profile".
constexpr uint32_t PE_BASE_PROFILE = UINT32_MAX;

struct pe_section_location {
    uint64_t virtual_size; // 0: not found
    uint64_t virtual_address;
    uint64_t raw_size;
    uint64_t raw_offset;
};

// Empty for a section that was not found.
iovec pe_section_bytes(iovec base, const pe_section_location &section);

// Looks at eight characters at most.
bool pe_section_name_equal(const char *a, const char *b);

// `device` is null, or the record of this machine in the ".hwids" section `device_table`.
void pe_locate_sections_internal(pe_section_table section_table, const char *const section_names[],
                                 iovec validate_base, iovec device_table, const hwids_record *device,
                                 pe_section_location sections[]);

void pe_locate_sections(pe_section_table section_table, const char *const section_names[],
                        iovec validate_base, pe_section_location sections[]);

// Anywhere in an image, whatever profiles it has.
EFI_STATUS pe_memory_locate_sections(iovec base, const char *const section_names[],
                                     pe_section_location sections[]);

// EFI_NOT_FOUND: there is no such profile.
EFI_STATUS pe_locate_profile_sections(pe_section_table section_table, const char *const section_names[],
                                      uint32_t profile, iovec validate_base, pe_section_location sections[]);

} // namespace fenrova
