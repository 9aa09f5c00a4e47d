// The text console.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// Each on a black background.
constexpr uint8_t EFI_LIGHTGRAY = 0x07;
constexpr uint8_t EFI_LIGHTRED = 0x0C;
constexpr uint8_t EFI_YELLOW = 0x0E;

struct EFI_SIMPLE_TEXT_OUTPUT_MODE {
    int32_t MaxMode;
    int32_t Mode;
    int32_t Attribute;
    int32_t CursorColumn;
    int32_t CursorRow;
    BOOLEAN CursorVisible;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_OUTPUT_MODE) == 24);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    using This = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *;

    EFIAPI EFI_STATUS (*Reset)(This, BOOLEAN extended_verification);
    EFIAPI EFI_STATUS (*OutputString)(This, const char16_t *text);
    unused_service TestString;
    EFIAPI EFI_STATUS (*QueryMode)(This, size_t mode, size_t *columns, size_t *rows);
    EFIAPI EFI_STATUS (*SetMode)(This, size_t mode);
    EFIAPI EFI_STATUS (*SetAttribute)(This, size_t attribute);
    EFIAPI EFI_STATUS (*ClearScreen)(This);
    EFIAPI EFI_STATUS (*SetCursorPosition)(This, size_t column, size_t row);
    EFIAPI EFI_STATUS (*EnableCursor)(This, BOOLEAN visible);
    EFI_SIMPLE_TEXT_OUTPUT_MODE *Mode;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL) == 80);

} // namespace fenrova
