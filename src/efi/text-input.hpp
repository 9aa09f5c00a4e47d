// The keyboard: the plain input protocol, and the extended one that also reports modifier keys.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

constexpr uint32_t EFI_SHIFT_STATE_VALID = 0x80000000;

struct EFI_INPUT_KEY {
    uint16_t ScanCode;
    char16_t UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

struct EFI_KEY_STATE {
    uint32_t KeyShiftState;
    uint8_t KeyToggleState;
};

struct EFI_KEY_DATA {
    EFI_INPUT_KEY Key;
    EFI_KEY_STATE KeyState;
};
static_assert(sizeof(EFI_KEY_DATA) == 12 && offsetof(EFI_KEY_DATA, KeyState) == 4);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    unused_service Reset;
    EFIAPI EFI_STATUS (*ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *);
    EFI_EVENT WaitForKey;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 24);

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("dd9e7534-7762-4698-8c14-f58517a625aa");

    unused_service Reset;
    EFIAPI EFI_STATUS (*ReadKeyStrokeEx)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *, EFI_KEY_DATA *);
    EFI_EVENT WaitForKeyEx;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL) == 24);

} // namespace fenrova
