// Which machine a flattened devicetree is for, by the "compatible" property of its root. Nothing here logs.
#pragma once

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

// The first string of the property, inside the blob, or null. Trusts the size in the blob's own header.
const char *devicetree_get_compatible(const void *blob);

// EFI_NOT_FOUND: the blob is for another machine. EFI_INVALID_PARAMETER: it is malformed.
EFI_STATUS devicetree_match_by_compatible(iovec blob, const char *compatible);

// The same against the firmware's own devicetree. EFI_UNSUPPORTED: it has none that says what it is for.
EFI_STATUS devicetree_match_firmware(iovec blob);

bool firmware_has_devicetree();

} // namespace fenrova
