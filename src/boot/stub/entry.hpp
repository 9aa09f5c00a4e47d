// Where the firmware starts the image.
#pragma once

#include "efi/system-table.hpp"

namespace fenrova {

extern "C" EFIAPI EFI_STATUS stub_efi_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *system_table);

} // namespace fenrova
