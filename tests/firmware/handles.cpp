// The handle database.

#include <algorithm>

#include "firmware/services.hpp"

namespace fenrova {
namespace {

// A handle is the address of its list element. Comparing addresses without following the handle
// lets a null, foreign or removed one simply yield null.
fake_handle *find_handle(EFI_HANDLE handle) {
    for (auto &known : fw().handles)
        if (&known == handle)
            return &known;
    return nullptr;
}

// The output is written in either case, so a failed lookup leaves null there.
EFI_STATUS hand_out(const void *found, void **interface, EFI_STATUS otherwise) {
    *interface = const_cast<void *>(found);
    return found ? EFI_SUCCESS : otherwise;
}

EFIAPI EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID *guid, void **interface) {
    MAY_FAIL("HandleProtocol");
    // A known handle without the protocol is unsupported, while an unknown handle is an invalid
    // parameter.
    return hand_out(find_interface(handle, *guid), interface,
                    find_handle(handle) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER);
}

EFIAPI EFI_STATUS locate_protocol(const EFI_GUID *guid, void *, void **interface) {
    MAY_FAIL("LocateProtocol");
    // The last handle in the list wins, so a protocol installed on a newer handle hides the one on
    // an older handle.
    const void *latest = nullptr;
    for (auto &handle : fw().handles)
        if (const void *found = find_interface(&handle, *guid))
            latest = found;
    return hand_out(latest, interface, EFI_NOT_FOUND);
}

EFIAPI EFI_STATUS locate_device_path(const EFI_GUID *guid, const EFI_DEVICE_PATH **path, EFI_HANDLE *device) {
    MAY_FAIL("LocateDevicePath");
    *device = find_device(*guid, path);
    return *device ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFIAPI EFI_STATUS locate_handle_buffer(EFI_LOCATE_SEARCH_TYPE how, const EFI_GUID *guid, void *,
                                       size_t *count, EFI_HANDLE **buffer) {
    MAY_FAIL("LocateHandleBuffer");
    std::vector<EFI_HANDLE> found;
    // For AllHandles the GUID is not looked at and may be null.
    for (auto &handle : fw().handles)
        if (how == AllHandles || find_interface(&handle, *guid))
            found.push_back(&handle);
    // Returns before touching the count or the buffer, so the caller must not read them after this
    // status.
    if (found.empty())
        return EFI_NOT_FOUND;

    *count = found.size();
    *buffer = reinterpret_cast<EFI_HANDLE *>(take_pool(found.size() * sizeof(EFI_HANDLE), EfiLoaderData));
    std::copy(found.begin(), found.end(), *buffer);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS install_multiple(EFI_HANDLE *handle, ...) {
    MAY_FAIL("InstallMultipleProtocolInterfaces");
    // A null handle asks for a new one. The mark makes leftovers() report it until its last
    // protocol is uninstalled.
    if (!*handle)
        *handle = &fw().handles.emplace_back(fake_handle{.made_by_program = true});

    // EFIAPI functions get their arguments by the Microsoft convention, so the host's ordinary
    // va_list would look for them in the wrong places.
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, handle);
    // The arguments come as pairs of GUID and interface, and a null GUID ends them.
    while (const auto *guid = __builtin_va_arg(args, const EFI_GUID *))
        fw().install(*handle, *guid, __builtin_va_arg(args, const void *));
    __builtin_ms_va_end(args);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS uninstall_multiple(EFI_HANDLE handle, ...) {
    MAY_FAIL("UninstallMultipleProtocolInterfaces");
    // The handle must still be in the database, as the result is followed without a check.
    auto &protocols = find_handle(handle)->protocols;

    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, handle);
    // Both the GUID and the interface pointer have to match. A pair that is absent, or there
    // twice, is noted as a misuse, and the remaining pairs are still handled.
    while (const auto *guid = __builtin_va_arg(args, const EFI_GUID *))
        if (std::erase(protocols, std::pair(*guid, __builtin_va_arg(args, const void *))) != 1)
            fw().misuses.emplace_back("uninstall of what is not installed");
    __builtin_ms_va_end(args);

    // A handle ends with its last protocol, as in UEFI. The reference to its protocols is dangling
    // after this, so nothing may use it below.
    if (protocols.empty())
        remove_handle(handle);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS connect_controller(EFI_HANDLE, EFI_HANDLE *, const EFI_DEVICE_PATH *, BOOLEAN) {
    return fw().enter("ConnectController");
}

} // namespace

// Null means an unknown handle, a missing protocol or an interface that was itself installed as
// null; callers cannot tell these apart. Of several entries with the same GUID the first counts.
const void *find_interface(EFI_HANDLE handle, const EFI_GUID &guid) {
    if (const fake_handle *known = find_handle(handle))
        for (const auto &[installed, interface] : known->protocols)
            if (installed == guid)
                return interface;
    return nullptr;
}

// Finds the handle with the longest device path that begins the wanted one, and moves *path past
// that part. With handles at A and A/B, the path A/B/C selects A/B and leaves C. Without a match
// the result is null and *path stays where it was.
EFI_HANDLE find_device(const EFI_GUID &guid, const EFI_DEVICE_PATH **path) {
    bytes wanted = path_nodes(*path);
    EFI_HANDLE best = nullptr;
    size_t best_length = 0;
    for (auto &handle : fw().handles) {
        const void *own_path = find_interface(&handle, EFI_DEVICE_PATH::GUID);
        if (!own_path || !find_interface(&handle, guid))
            continue;
        // Comparing with >= lets the later of two equal paths win, and lets a path without nodes
        // match when there is nothing longer.
        if (bytes own = path_nodes(own_path); wanted.starts_with(own) && own.size() >= best_length) {
            best = &handle;
            best_length = own.size();
        }
    }
    *path = reinterpret_cast<const EFI_DEVICE_PATH *>(pointer_to(address_of(*path) + best_length));
    return best;
}

void remove_handle(EFI_HANDLE handle) {
    fw().handles.remove_if([&](const fake_handle &known) { return &known == handle; });
}

EFI_HANDLE firmware::add_handle(const bytes &device_path) {
    EFI_HANDLE handle = &handles.emplace_back();
    // The copy is kept by the firmware, so the caller's bytes may go away. Without a path the
    // handle starts with no protocols at all.
    if (!device_path.empty())
        install(keep_path(device_path), handle);
    return handle;
}

void firmware::install(EFI_HANDLE handle, const EFI_GUID &guid, const void *interface) {
    // The handle must be in the list already, and duplicates are not refused.
    find_handle(handle)->protocols.emplace_back(guid, interface);
}

void attach_handles() {
    EFI_BOOT_SERVICES &services = fw().boot_services;
    services.HandleProtocol = handle_protocol;
    services.LocateProtocol = locate_protocol;
    services.LocateDevicePath = locate_device_path;
    services.LocateHandleBuffer = locate_handle_buffer;
    services.InstallMultipleProtocolInterfaces = install_multiple;
    services.UninstallMultipleProtocolInterfaces = uninstall_multiple;
    services.ConnectController = connect_controller;
}

} // namespace fenrova
