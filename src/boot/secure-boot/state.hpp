// The firmware's Secure Boot state.
#pragma once

namespace fenrova {

enum secure_boot_state : int {
    SB_STATE_UNSUPPORTED,
    SB_STATE_DISABLED,
    SB_STATE_UNKNOWN,
    SB_STATE_AUDIT,
    SB_STATE_DEPLOYED,
    SB_STATE_SETUP,
    SB_STATE_USER,
};

// False when the variable cannot be read, for whatever reason: firmware without Secure Boot has none.
bool secure_boot_active();

secure_boot_state secure_boot_query_mode();
secure_boot_state secure_boot_mode_from_flags(bool secure, bool audit, bool deployed, bool setup);

// Null for a value that is no mode.
const char16_t *secure_boot_mode_name(secure_boot_state mode);

} // namespace fenrova
