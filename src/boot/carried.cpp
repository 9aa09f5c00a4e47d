// What the image carries for a boot manager, and no boot calls. Naming it here keeps it from the linker.

#include "boot/console/input.hpp"
#include "boot/console/mode.hpp"
#include "boot/device-path-util.hpp"
#include "boot/devicetree/install.hpp"
#include "boot/drivers.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-log.hpp"
#include "boot/measure.hpp"
#include "boot/pe/headers.hpp"
#include "boot/secure-boot/enroll.hpp"
#include "boot/secure-boot/state.hpp"
#include "boot/shim.hpp"
#include "boot/util/clock.hpp"
#include "boot/util/screen.hpp"
#include "boot/util/speaker.hpp"
#include "boot/util/text.hpp"
#include "boot/vmm/volume.hpp"
#include "fundamental/sha256-fundamental.hpp"
#include "fundamental/string-util-fundamental.hpp"
#include "fundamental/text-matching.hpp"

namespace fenrova {
namespace {

template <typename Routine, typename... Others>
void keep(Routine *routine, Others *...others) {
    asm volatile("" : : "r"(routine));
    if constexpr (sizeof...(others) > 0)
        keep(others...);
}

} // namespace

// Never called. The link names it as a second root beside the entry point.
extern "C" void carried_routines();

void carried_routines() {
    keep(secure_boot_query_mode, secure_boot_mode_from_flags, secure_boot_mode_name, secure_boot_enroll_at,
         secure_boot_enroll_to_string, secure_boot_enroll_action_to_string, shim_request_retain_protocol);
    keep(console_key_read, console_set_mode, console_query_mode, graphics_get_resolution, print_at,
         clear_screen_attr, speaker_beep, halt_unknown_error);
    keep(load_drivers, reconnect_all_drivers, vmm_open, device_is_vmm_volume);
    keep(efivar_set_uint32_le, efivar_set_time_usec, efivar_unset, efivar_get_str16, efivar_get_uint64_str16,
         efivar_get_uint32_le, read_os_indications_supported, tsc_clock_usec);
    keep(version_compare, is_version_char, efi_fnmatch, parse_boolean, line_get_key_value);
    keep(startswith, startswith_no_case, endswith, strtolower8, strtolower16, strncasecmp8, strcpy8, strchr16,
         strspn16, memchr, xstr8_to_path, url_replace_last_component);
    keep(device_path_size, make_url_device_path, pe_section_table_from_file, devicetree_install,
         tpm_is_available, sha256_oneshot);
}

} // namespace fenrova
