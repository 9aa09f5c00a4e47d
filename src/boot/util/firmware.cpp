#include "boot/util/firmware.hpp"

namespace fenrova {

EFI_SYSTEM_TABLE *ST;
EFI_BOOT_SERVICES *BS;
EFI_RUNTIME_SERVICES *RT;

void set_firmware_tables(EFI_SYSTEM_TABLE *system_table) {
    ST = system_table;
    BS = system_table->BootServices;
    RT = system_table->RuntimeServices;
}

void startup_hook(const char * /*identity*/, bool flag) {
    [[maybe_unused]] volatile bool kept = flag;
}

void *configuration_table_lookup(const EFI_GUID *guid) {
    for (size_t i = 0; i < ST->NumberOfTableEntries; i++)
        if (ST->ConfigurationTable[i].VendorGuid == *guid)
            return ST->ConfigurationTable[i].VendorTable;
    return nullptr;
}

void unload_image(EFI_HANDLE image) {
    (void) BS->UnloadImage(image);
}

} // namespace fenrova
