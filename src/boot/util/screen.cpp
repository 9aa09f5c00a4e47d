#include "boot/util/screen.hpp"

#include "boot/efi-log.hpp"
#include "boot/util/firmware.hpp"
#include "efi/console-control.hpp"

namespace fenrova {

EFI_STATUS console_control_set_mode(bool graphics) {
    EFI_CONSOLE_CONTROL_PROTOCOL *control = nullptr;
    if (auto status = locate_protocol(&control); status != EFI_SUCCESS)
        return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;

    EFI_CONSOLE_CONTROL_SCREEN_MODE current = {};
    BOOLEAN has_graphics = false, input_locked = false;
    if (auto status = control->GetMode(control, &current, &has_graphics, &input_locked);
        status != EFI_SUCCESS)
        return status;

    auto wanted = graphics ? EfiConsoleControlScreenGraphics : EfiConsoleControlScreenText;
    if (current == wanted)
        return EFI_SUCCESS;

    log_pause();
    auto status = control->SetMode(control, wanted);
    (void) ST->ConOut->EnableCursor(ST->ConOut, false);
    return status;
}

void print_at(size_t column, size_t row, size_t attribute, const char16_t *str) {
    ASSERT(str);

    (void) ST->ConOut->SetCursorPosition(ST->ConOut, column, row);
    (void) ST->ConOut->SetAttribute(ST->ConOut, attribute);
    (void) ST->ConOut->OutputString(ST->ConOut, str);
}

void clear_screen_attr(size_t attribute) {
    log_pause();
    (void) ST->ConOut->SetAttribute(ST->ConOut, attribute);
    (void) ST->ConOut->ClearScreen(ST->ConOut);
}

} // namespace fenrova
