// Enrolling a machine owner's own Secure Boot keys. For a boot manager: no boot path calls this.
#pragma once

#include "efi/file-system.hpp"

namespace fenrova {

enum secure_boot_enroll : int {
    ENROLL_OFF,
    ENROLL_MANUAL,
    ENROLL_IF_SAFE,
    ENROLL_FORCE,
};

enum secure_boot_enroll_action : int {
    ENROLL_ACTION_REBOOT,
    ENROLL_ACTION_SHUTDOWN,
};

const char *secure_boot_enroll_to_string(secure_boot_enroll i);
const char *secure_boot_enroll_action_to_string(secure_boot_enroll_action i);

// Enrolls db.auth, dbx.auth if there is one, KEK.auth and PK.auth from a directory, then resets the machine.
// So EFI_SUCCESS means that nothing was enrolled: real hardware without `force`, or the user said no.
EFI_STATUS secure_boot_enroll_at(EFI_FILE_PROTOCOL *root_dir, const char16_t *path, bool force,
                                 secure_boot_enroll_action action);

} // namespace fenrova
