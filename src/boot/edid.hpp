// The identity of the display panel that the firmware found.
#pragma once

#include "boot/util/memory.hpp"

namespace fenrova {

// Seven characters, such as "BOE0a1b".
EFI_STATUS edid_get_discovered_panel_id(pool_ptr<char16_t> *ret_panel);

} // namespace fenrova
