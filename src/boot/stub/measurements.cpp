#include "boot/stub/measurements.hpp"

#include "boot/efi-string/format.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

void measure_into_image_pcr(iovec bytes, const char *section_name, measured_flags *measured) {
    bool was_measured = false;
    (void) tpm_log_ipl_event_str8(PCR_KERNEL_IMAGE, bytes, section_name, &was_measured);
    merge_measured_flag(&measured->kernel_image_measured, was_measured);
}

} // namespace

void merge_measured_flag(measured_flag *flag, bool was_measured) {
    *flag = was_measured && *flag != MEASURED_NOT_ALL ? MEASURED_ALL : MEASURED_NOT_ALL;
}

void measure_profile(uint32_t profile, measured_flags *measured) {
    if (profile == 0)
        return;

    auto text = format_with_status(EFI_SUCCESS, "%u", profile);
    bool was_measured = false;
    (void) tpm_log_tagged_event(PCR_KERNEL_PARAMETERS, string_bytes16(text.get()), EVENT_TAG_PROFILE,
                                text.get(), &was_measured);
    merge_measured_flag(&measured->kernel_parameters_measured, was_measured);
}

void measure_sections(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                      measured_flags *measured) {
    ASSERT(loaded_image);

    for (uint32_t i = 0; i < UKI_SECTION_COUNT; i++) {
        // ".pcrsig" signs the result of these measurements, so it cannot be one of them.
        auto section = static_cast<uki_section>(i);
        if (section == UKI_SECTION_PCRSIG || !has_section(sections, section))
            continue;

        const char *name = uki_section_names[section];
        measure_into_image_pcr(string_bytes8(name), name, measured);
        measure_into_image_pcr(section_bytes(loaded_image, sections, section), name, measured);
    }
}

void measure_command_line(const char16_t *text, measured_flags *measured) {
    bool was_measured = false;
    (void) tpm_log_load_options(text, &was_measured);
    merge_measured_flag(&measured->kernel_parameters_measured, was_measured);
}

EFI_STATUS measure_addon(const named_addon &addon, uint32_t event_tag, measured_flags *measured) {
    bool was_measured = false;
    auto status = tpm_log_tagged_event(PCR_KERNEL_PARAMETERS, addon.section_data, event_tag, addon.file_name,
                                       &was_measured);
    if (status == EFI_SUCCESS)
        merge_measured_flag(&measured->kernel_parameters_measured, was_measured);
    return status;
}

} // namespace fenrova
