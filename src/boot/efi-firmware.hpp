// The firmware blobs of ".efifw" sections.
#pragma once

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

// EFI_NOT_FOUND: the blob has another id. EFI_INVALID_PARAMETER: it is malformed.
EFI_STATUS efi_firmware_match_by_fwid(iovec blob, const char *fwid);

} // namespace fenrova
