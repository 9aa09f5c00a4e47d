// The boot services table.
#pragma once

#include "efi/base.hpp"
#include "efi/device-path.hpp"

namespace fenrova {

constexpr size_t EFI_PAGE_SIZE = 4096;
constexpr uint32_t EVT_TIMER = 0x80000000;

enum EFI_ALLOCATE_TYPE : uint32_t {
    AllocateAnyPages = 0,
    AllocateMaxAddress = 1,
};

enum EFI_TIMER_DELAY : uint32_t {
    TimerRelative = 2,
};

enum EFI_LOCATE_SEARCH_TYPE : uint32_t {
    AllHandles = 0,
    ByProtocol = 2,
};

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_service RaiseTPL, RestoreTPL;
    EFIAPI EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, size_t n_pages,
                                       EFI_PHYSICAL_ADDRESS *);
    EFIAPI EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS, size_t n_pages);
    unused_service GetMemoryMap;
    EFIAPI EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE, size_t size, void **block);
    EFIAPI EFI_STATUS (*FreePool)(void *block);
    EFIAPI EFI_STATUS (*CreateEvent)(uint32_t type, size_t tpl, void *notify, void *context, EFI_EVENT *);
    EFIAPI EFI_STATUS (*SetTimer)(EFI_EVENT, EFI_TIMER_DELAY, uint64_t time_100ns);
    EFIAPI EFI_STATUS (*WaitForEvent)(size_t n_events, EFI_EVENT *events, size_t *index);
    unused_service SignalEvent;
    EFIAPI EFI_STATUS (*CloseEvent)(EFI_EVENT);
    EFIAPI EFI_STATUS (*CheckEvent)(EFI_EVENT);
    unused_service InstallProtocolInterface, ReinstallProtocolInterface, UninstallProtocolInterface;
    EFIAPI EFI_STATUS (*HandleProtocol)(EFI_HANDLE, const EFI_GUID *, void **interface);
    unused_service Reserved, RegisterProtocolNotify, LocateHandle;
    EFIAPI EFI_STATUS (*LocateDevicePath)(const EFI_GUID *, const EFI_DEVICE_PATH **rest, EFI_HANDLE *);
    EFIAPI EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID *, void *table);
    EFIAPI EFI_STATUS (*LoadImage)(BOOLEAN boot_policy, EFI_HANDLE parent, const EFI_DEVICE_PATH *,
                                   const void *source, size_t size, EFI_HANDLE *);
    EFIAPI EFI_STATUS (*StartImage)(EFI_HANDLE, size_t *exit_data_size, char16_t **exit_data);
    unused_service Exit;
    EFIAPI EFI_STATUS (*UnloadImage)(EFI_HANDLE);
    unused_service ExitBootServices;
    EFIAPI EFI_STATUS (*GetNextMonotonicCount)(uint64_t *count);
    EFIAPI EFI_STATUS (*Stall)(size_t usec);
    EFIAPI EFI_STATUS (*SetWatchdogTimer)(size_t seconds, uint64_t code, size_t size, const char16_t *data);
    EFIAPI EFI_STATUS (*ConnectController)(EFI_HANDLE, EFI_HANDLE *drivers, const EFI_DEVICE_PATH *rest,
                                           BOOLEAN recursive);
    unused_service DisconnectController, OpenProtocol, CloseProtocol, OpenProtocolInformation;
    unused_service ProtocolsPerHandle;
    EFIAPI EFI_STATUS (*LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, void *key,
                                            size_t *n_handles, EFI_HANDLE **);
    EFIAPI EFI_STATUS (*LocateProtocol)(const EFI_GUID *, void *registration, void **interface);
    EFIAPI EFI_STATUS (*InstallMultipleProtocolInterfaces)(EFI_HANDLE *, ...);
    EFIAPI EFI_STATUS (*UninstallMultipleProtocolInterfaces)(EFI_HANDLE, ...);
    EFIAPI EFI_STATUS (*CalculateCrc32)(const void *data, size_t size, uint32_t *crc);
    EFIAPI void (*CopyMem)(void *dest, const void *source, size_t size);
    EFIAPI void (*SetMem)(void *dest, size_t size, uint8_t value);
    unused_service CreateEventEx;
};
static_assert(sizeof(EFI_BOOT_SERVICES) == 376);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 200);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320);

} // namespace fenrova
