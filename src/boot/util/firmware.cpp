#include "boot/util/firmware.hpp"

#include "boot/util/memory.hpp"

namespace fenrova {
namespace {

// The handle may be dead, so the firmware is not given it. In doubt this says no: a leak does less harm than
// a second unload.
bool is_loaded(EFI_HANDLE image) {
    pool_array<EFI_HANDLE> images;
    if (BS->LocateHandleBuffer(ByProtocol, &EFI_LOADED_IMAGE_PROTOCOL::GUID, nullptr, &images.count,
                               images.items.out()) != EFI_SUCCESS)
        return false;

    for (EFI_HANDLE loaded : images)
        if (loaded == image)
            return true;
    return false;
}

} // namespace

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

EFI_STATUS start_image(owned_image *image) {
    // The status does not tell whether the image ran: it can return the very ones that mean a refusal.
    auto status = BS->StartImage(image->get(), nullptr, nullptr);
    if (!is_loaded(image->get()))
        (void) image->release();
    return status;
}

} // namespace fenrova
