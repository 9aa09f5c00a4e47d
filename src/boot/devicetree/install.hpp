// Handing the kernel a devicetree, as the firmware's configuration table. Nothing here logs, and nothing
// looks inside the blob.
#pragma once

#include "efi/file-system.hpp"

namespace fenrova {

// The latest install that got pages, whether or not it went on to succeed. Starts zeroed.
struct installed_devicetree {
    EFI_PHYSICAL_ADDRESS blob_address;
    size_t page_count; // 0: nothing to undo
    void *previous_table;
};

// Records new pages, and forgets the old ones without freeing them. Changes nothing when it fails.
EFI_STATUS devicetree_allocate(installed_devicetree *state, size_t size);

// Lets the firmware amend the `length` bytes in the recorded pages, moving them once if it needs more room.
EFI_STATUS devicetree_fixup(installed_devicetree *state, size_t length);

EFI_STATUS devicetree_install_from_memory(installed_devicetree *state, const void *dtb_buffer,
                                          size_t dtb_length);

// EFI_INVALID_PARAMETER: the file's size is not that of a devicetree.
EFI_STATUS devicetree_install(installed_devicetree *state, EFI_FILE_PROTOCOL *root_dir, const char16_t *name);

// Undoes the latest install only. The pages of earlier ones stay, since one of them is the table again.
void devicetree_restore(installed_devicetree *state);

} // namespace fenrova
