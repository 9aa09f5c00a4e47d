#include "boot/secure-boot/override.hpp"

#include "boot/secure-boot/state.hpp"
#include "boot/util/firmware.hpp"
#include "efi/security-arch.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

// The firmware's hooks take no context, so this is the only way to reach ours.
struct {
    EFI_SECURITY_ARCH_PROTOCOL *security;
    EFI_SECURITY2_ARCH_PROTOCOL *security2;
    decltype(security->FileAuthenticationState) original_hook;
    decltype(security2->FileAuthentication) original_hook2;
    security_validator validator;
    const void *validator_data;
} security_override;

EFIAPI EFI_STATUS security_hook(const EFI_SECURITY_ARCH_PROTOCOL * /*This*/, uint32_t AuthenticationStatus,
                                const EFI_DEVICE_PATH *File) {
    ASSERT(security_override.validator);
    ASSERT(security_override.security);
    ASSERT(security_override.original_hook);

    if (security_override.validator(security_override.validator_data, File, nullptr, 0))
        return EFI_SUCCESS;
    return security_override.original_hook(security_override.security, AuthenticationStatus, File);
}

EFIAPI EFI_STATUS security2_hook(const EFI_SECURITY2_ARCH_PROTOCOL * /*This*/,
                                 const EFI_DEVICE_PATH *DevicePath, const void *FileBuffer, size_t FileSize,
                                 BOOLEAN BootPolicy) {
    ASSERT(security_override.validator);
    ASSERT(security_override.security2);
    ASSERT(security_override.original_hook2);

    if (security_override.validator(security_override.validator_data, DevicePath, FileBuffer, FileSize))
        return EFI_SUCCESS;
    return security_override.original_hook2(security_override.security2, DevicePath, FileBuffer, FileSize,
                                            BootPolicy);
}

} // namespace

// The records are edited in place: the firmware looked them up once, and would not notice new ones.
void install_security_override(security_validator validator, const void *validator_data) {
    ASSERT(validator);

    if (!secure_boot_active())
        return;

    security_override = {.validator = validator, .validator_data = validator_data};

    if (auto *security = find_protocol<EFI_SECURITY_ARCH_PROTOCOL>()) {
        security_override.security = security;
        security_override.original_hook = security->FileAuthenticationState;
        security->FileAuthenticationState = security_hook;
    }
    if (auto *security2 = find_protocol<EFI_SECURITY2_ARCH_PROTOCOL>()) {
        security_override.security2 = security2;
        security_override.original_hook2 = security2->FileAuthentication;
        security2->FileAuthentication = security2_hook;
    }
}

void remove_security_override() {
    if (security_override.original_hook)
        security_override.security->FileAuthenticationState = security_override.original_hook;
    if (security_override.original_hook2)
        security_override.security2->FileAuthentication = security_override.original_hook2;
}

bool security_arch_protocols_available() {
    return protocol_present<EFI_SECURITY_ARCH_PROTOCOL>() && protocol_present<EFI_SECURITY2_ARCH_PROTOCOL>();
}

} // namespace fenrova
