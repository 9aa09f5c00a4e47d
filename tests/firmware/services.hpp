// What the files of the fake firmware share among themselves.
#pragma once

#include "firmware/firmware.hpp"

#define MAY_FAIL(service)                                                                                    \
    if (EFI_STATUS injected = fw().enter(service); injected != EFI_SUCCESS)                                  \
    return injected

namespace fenrova {

inline firmware &fw() {
    return *current_firmware;
}

void attach_memory();
void attach_handles();
void attach_loader();
void attach_variables();
void attach_console();
void attach_input();
void attach_tpm();

// The firmware's own allocations, which never fail.
uint8_t *take_pool(size_t size, EFI_MEMORY_TYPE type);
uint8_t *take_pages(size_t size, EFI_MEMORY_TYPE type, uint64_t highest_address);
void give_back_pages(uint8_t *pages);
void release_all_memory();

const void *find_interface(EFI_HANDLE handle, const EFI_GUID &guid);
EFI_HANDLE find_device(const EFI_GUID &guid, const EFI_DEVICE_PATH **path);
void remove_handle(EFI_HANDLE handle);

} // namespace fenrova
