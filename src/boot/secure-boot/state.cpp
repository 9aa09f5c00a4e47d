#include "boot/secure-boot/state.hpp"

#include "boot/efi-efivars.hpp"

namespace fenrova {
namespace {

constexpr const char16_t *secure_boot_state_names[] = {
    u"unsupported", u"disabled", u"unknown", u"audit", u"deployed", u"setup", u"user",
};
static_assert(count_of(secure_boot_state_names) == SB_STATE_USER + 1);

} // namespace

bool secure_boot_active() {
    return efivar_is_true(&EFI_GLOBAL_VARIABLE, u"SecureBoot");
}

secure_boot_state secure_boot_query_mode() {
    bool secure = false;
    if (efivar_get_boolean_u8(&EFI_GLOBAL_VARIABLE, u"SecureBoot", &secure) != EFI_SUCCESS)
        return SB_STATE_UNSUPPORTED;

    bool audit = efivar_is_true(&EFI_GLOBAL_VARIABLE, u"AuditMode");
    bool deployed = efivar_is_true(&EFI_GLOBAL_VARIABLE, u"DeployedMode");
    bool setup = efivar_is_true(&EFI_GLOBAL_VARIABLE, u"SetupMode");
    return secure_boot_mode_from_flags(secure, audit, deployed, setup);
}

secure_boot_state secure_boot_mode_from_flags(bool secure, bool audit, bool deployed, bool setup) {
    if (secure && !audit && !setup)
        return deployed ? SB_STATE_DEPLOYED : SB_STATE_USER;
    if (!secure && !deployed && setup)
        return audit ? SB_STATE_AUDIT : SB_STATE_SETUP;
    if (!secure && !deployed && !audit)
        return SB_STATE_DISABLED;
    return SB_STATE_UNKNOWN;
}

const char16_t *secure_boot_mode_name(secure_boot_state mode) {
    return static_cast<unsigned>(mode) < count_of(secure_boot_state_names) ? secure_boot_state_names[mode]
                                                                           : nullptr;
}

} // namespace fenrova
