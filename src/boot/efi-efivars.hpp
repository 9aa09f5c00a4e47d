// EFI variables, raw and typed. Nothing here logs, and the firmware's statuses pass through. Every write adds
// boot-service and runtime access to `flags`. Every output may be null, and is written on success only.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/runtime-services.hpp"

namespace fenrova {

// The vendor of the Loader* and Stub* variables.
inline constexpr EFI_GUID loader_interface_guid = make_guid("4a67b082-0a4c-41cf-b6c7-440b29bb8c4f");

// An empty buffer, or a null text, deletes the variable.
EFI_STATUS efivar_set_raw(const EFI_GUID *vendor, const char16_t *name, const void *buf, size_t size,
                          uint32_t flags);
EFI_STATUS efivar_set_str16(const EFI_GUID *vendor, const char16_t *name, const char16_t *value,
                            uint32_t flags);
EFI_STATUS efivar_set_uint64_str16(const EFI_GUID *vendor, const char16_t *name, uint64_t value,
                                   uint32_t flags);
EFI_STATUS efivar_set_uint32_le(const EFI_GUID *vendor, const char16_t *name, uint32_t value, uint32_t flags);
EFI_STATUS efivar_set_uint64_le(const EFI_GUID *vendor, const char16_t *name, uint64_t value, uint32_t flags);

// A volatile time stamp. 0 means now, and stores nothing on a machine without a clock.
void efivar_set_time_usec(const EFI_GUID *vendor, const char16_t *name, uint64_t usec);

// Deletes only what it can read, which spares the flash a needless write.
EFI_STATUS efivar_unset(const EFI_GUID *vendor, const char16_t *name, uint32_t flags);

// A variable of size 0 succeeds and leaves `ret` alone.
EFI_STATUS efivar_get_raw(const EFI_GUID *vendor, const char16_t *name, pool_buffer *ret);

// EFI_INVALID_PARAMETER: the value is no such text.
EFI_STATUS efivar_get_str16(const EFI_GUID *vendor, const char16_t *name, pool_ptr<char16_t> *ret);
EFI_STATUS efivar_get_uint64_str16(const EFI_GUID *vendor, const char16_t *name, uint64_t *ret);

// EFI_BUFFER_TOO_SMALL: the value has another size. A boolean is the first byte of a value of any length.
EFI_STATUS efivar_get_uint32_le(const EFI_GUID *vendor, const char16_t *name, uint32_t *ret);
EFI_STATUS efivar_get_uint64_le(const EFI_GUID *vendor, const char16_t *name, uint64_t *ret);
EFI_STATUS efivar_get_boolean_u8(const EFI_GUID *vendor, const char16_t *name, bool *ret);

// A boolean that counts as false when it cannot be read.
bool efivar_is_true(const EFI_GUID *vendor, const char16_t *name);

// 0 when it cannot be read.
uint64_t read_os_indications_supported();

} // namespace fenrova
