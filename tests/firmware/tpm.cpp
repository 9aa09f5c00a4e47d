// The TPM and the confidential-computing registers. They keep what they are given rather than its hash.

#include "firmware/services.hpp"

namespace fenrova {
namespace {

// Serves both protocols, whose packed events are laid out alike: a total size, then a 14-byte
// header of its own size, version, register and type, then the data from offset 18. The total is
// read first, from four bytes, to learn how much to copy.
EFI_STATUS record(std::vector<fake_event> *log, uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t size,
                  const void *event) {
    bytes whole = bytes_at(event, le_at(bytes_at(event, 4), 0, 4));
    if (flags != 0 || whole.substr(4, 6) != le(14, 4) + le(1, 2))
        return EFI_INVALID_PARAMETER;

    log->push_back({static_cast<uint32_t>(le_at(whole, 10, 4)), static_cast<uint32_t>(le_at(whole, 14, 4)),
                    whole.substr(18), bytes_at(pointer_to(data), size)});
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS get_capability(EFI_TCG2_PROTOCOL *, EFI_TCG2_BOOT_SERVICE_CAPABILITY *capability) {
    MAY_FAIL("GetCapability");
    // Only the exact size is accepted, because the whole structure is assigned below.
    if (capability->Size != 36)
        return EFI_BUFFER_TOO_SMALL;
    *capability = fw().tpm.capability;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS extend(EFI_TCG2_PROTOCOL *, uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t size,
                         EFI_TCG2_EVENT *event) {
    MAY_FAIL("HashLogExtendEvent");
    return record(&fw().tpm.events, flags, data, size, event);
}

EFIAPI EFI_STATUS get_active_pcr_banks(EFI_TCG2_PROTOCOL *, uint32_t *banks) {
    MAY_FAIL("GetActivePcrBanks");
    *banks = 0xA;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS cc_get_capability(EFI_CC_MEASUREMENT_PROTOCOL *,
                                    EFI_CC_BOOT_SERVICE_CAPABILITY *capability) {
    MAY_FAIL("CC GetCapability");
    if (capability->Size != 20)
        return EFI_BUFFER_TOO_SMALL;
    // The one field that is set; the others keep what the caller put there.
    capability->SupportedEventLogs = fw().tpm.cc_event_logs;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS cc_extend(EFI_CC_MEASUREMENT_PROTOCOL *, uint64_t flags, EFI_PHYSICAL_ADDRESS data,
                            uint64_t size, EFI_CC_EVENT *event) {
    MAY_FAIL("CC HashLogExtendEvent");
    return record(&fw().tpm.cc_events, flags, data, size, event);
}

EFIAPI EFI_STATUS map_pcr_to_mr_index(EFI_CC_MEASUREMENT_PROTOCOL *, uint32_t pcr, uint32_t *index) {
    // Not written when a failure is injected.
    MAY_FAIL("MapPcrToMrIndex");
    *index = pcr + 100;
    return EFI_SUCCESS;
}

} // namespace

void firmware::add_tpm_1_0() {
    tpm.capability.StructureVersion = tpm.capability.ProtocolVersion = {1, 0};
    // Copies just the first four pointers, so this table ends before `get_active_pcr_banks`, and a
    // caller has to go by the version. `attach_tpm` must have run before, or there is nothing to
    // copy.
    install(add_handle(), EFI_TCG2_PROTOCOL::GUID, keep(bytes_at(&tpm.protocol, 4 * sizeof(void *))).start);
}

void attach_tpm() {
    // Filled by position, so the order must follow the protocol's members. The null entries are
    // services that this fake does not offer, and calling one crashes.
    fw().tpm.protocol = {get_capability, nullptr, extend, nullptr, get_active_pcr_banks};
    fw().tpm.cc_protocol = {cc_get_capability, nullptr, cc_extend, map_pcr_to_mr_index};
}

} // namespace fenrova
