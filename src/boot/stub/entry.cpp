#include "boot/stub/entry.hpp"

#include "boot/efi-log.hpp"
#include "boot/stub/identity.hpp"
#include "boot/stub/run.hpp"
#include "boot/util/firmware.hpp"
#include "boot/util/stack-guard.hpp"

namespace fenrova {

// Unguarded, since the guard changes under it.
[[clang::no_stack_protector]] EFIAPI EFI_STATUS stub_efi_entry(EFI_HANDLE image,
                                                               EFI_SYSTEM_TABLE *system_table) {
    set_firmware_tables(system_table);
    stack_guard_init();
    startup_hook(STUB_IDENTITY, false);

    auto status = run(image);
    log_pause();
    return status;
}

} // namespace fenrova
