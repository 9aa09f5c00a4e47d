// Keys from any keyboard that the firmware offers. For a boot manager: no boot path calls this.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

constexpr uint64_t WAIT_FOREVER = UINT64_MAX;

// `key`, which may be null, receives the character in bits 0-15, the scan code in 16-31, and the modifiers in
// 32-39: 0x03 shift (only without a character), 0x0c control, 0x30 alt, 0xc0 logo.
// EFI_TIMEOUT: no key came. EFI_NOT_READY: a false alarm, so ask again.
EFI_STATUS console_key_read(uint64_t *key, uint64_t timeout_usec);

} // namespace fenrova
