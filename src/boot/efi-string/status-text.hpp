// The words for a status.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

// Null for a status that has none.
const char *status_text(EFI_STATUS status);

} // namespace fenrova
