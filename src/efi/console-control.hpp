// The switch between text and graphics on firmware that predates UEFI 2.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

enum EFI_CONSOLE_CONTROL_SCREEN_MODE : uint32_t {
    EfiConsoleControlScreenText = 0,
    EfiConsoleControlScreenGraphics = 1,
};

struct EFI_CONSOLE_CONTROL_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("f42f7782-012e-4c12-9956-49f94304f721");
    using This = EFI_CONSOLE_CONTROL_PROTOCOL *;

    EFIAPI EFI_STATUS (*GetMode)(This, EFI_CONSOLE_CONTROL_SCREEN_MODE *, BOOLEAN *has_graphics,
                                 BOOLEAN *input_locked);
    EFIAPI EFI_STATUS (*SetMode)(This, EFI_CONSOLE_CONTROL_SCREEN_MODE);
};
static_assert(sizeof(EFI_CONSOLE_CONTROL_PROTOCOL) == 16);

} // namespace fenrova
