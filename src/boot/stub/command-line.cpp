#include "boot/stub/command-line.hpp"

#include "boot/efi-string/convert.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/secure-boot/state.hpp"
#include "boot/smbios.hpp"
#include "boot/util/text.hpp"
#include "boot/vmm/detect.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

// Supplied text is unsigned. Under Secure Boot it may not replace a command line that the signer chose, nor
// come from a host that the guest is meant to be protected from.
bool may_use_supplied_text(const uki_sections &sections) {
    return !secure_boot_active() || !(has_section(sections, UKI_SECTION_CMDLINE) || confidential_vm_detect());
}

void measure_and_append(pool_ptr<char16_t> text, pool_ptr<char16_t> *cmdline, measured_flags *measured) {
    if (is_empty16(cmdline_normalize_whitespace(text.get())))
        return;

    measure_command_line(text.get(), measured);
    if (is_empty16(cmdline->get()))
        *cmdline = move(text);
    else
        *cmdline = format_with_status(EFI_SUCCESS, "%ls %ls", cmdline->get(), text.get());
}

} // namespace

void settle_command_line(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                         pool_ptr<char16_t> *cmdline, measured_flags *measured) {
    ASSERT(loaded_image);

    if (!is_empty16(cmdline->get()) && may_use_supplied_text(sections)) {
        measure_command_line(cmdline->get(), measured);
        return;
    }

    *cmdline = pe_section_to_str16(loaded_image, sections, UKI_SECTION_CMDLINE);
    cmdline_normalize_whitespace(cmdline->get());
}

void append_addon_cmdline(const char16_t *addon_cmdline, pool_ptr<char16_t> *cmdline,
                          measured_flags *measured) {
    measure_and_append(xstrndup16(addon_cmdline), cmdline, measured);
}

void append_smbios_cmdline_extra(pool_ptr<char16_t> *cmdline, measured_flags *measured) {
    // SMBIOS comes from the host.
    if (confidential_vm_detect())
        return;

    if (const char *extra = smbios_find_oem_string("io.fenrova.stub.kernel-cmdline-extra=", nullptr))
        measure_and_append(xstrn8_to_16(extra), cmdline, measured);
}

} // namespace fenrova
