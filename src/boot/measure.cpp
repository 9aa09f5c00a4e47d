#include "boot/measure.hpp"

#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/util/firmware.hpp"
#include "efi/cc-measurement.hpp"

namespace fenrova {
namespace {

// Null unless the protocol is there and says what it can do.
template <typename Protocol, typename Capability>
Protocol *find_with_capability(Capability *ret) {
    auto *protocol = find_protocol<Protocol>();
    if (!protocol)
        return nullptr;

    memset(ret, 0, sizeof(*ret));
    ret->Size = sizeof(*ret);
    return protocol->GetCapability(protocol, ret) == EFI_SUCCESS ? protocol : nullptr;
}

EFI_CC_MEASUREMENT_PROTOCOL *cc_protocol_find() {
    EFI_CC_BOOT_SERVICE_CAPABILITY capability;
    auto *cc = find_with_capability<EFI_CC_MEASUREMENT_PROTOCOL>(&capability);
    return cc && (capability.SupportedEventLogs & EFI_CC_EVENT_LOG_FORMAT_TCG_2) ? cc : nullptr;
}

EFI_TCG2_PROTOCOL *find_present_tpm(EFI_TCG2_BOOT_SERVICE_CAPABILITY *ret) {
    auto *tcg2 = find_with_capability<EFI_TCG2_PROTOCOL>(ret);
    if (!tcg2)
        return nullptr;

    bool is_version_1_0 = ret->StructureVersion.Major == 1 && ret->StructureVersion.Minor == 0;
    if (is_version_1_0 && reinterpret_cast<const uint8_t *>(ret)[TCG2_CAPABILITY_1_0_PRESENT_OFFSET])
        return tcg2;
    return ret->TPMPresentFlag ? tcg2 : nullptr;
}

bool is_before_1_1(EFI_TCG2_VERSION version) {
    return version.Major < 1 || (version.Major == 1 && version.Minor < 1);
}

// Both protocols take the same record. Its data is `prefix`, then the description with its NUL.
template <typename Protocol>
EFI_STATUS extend(Protocol *protocol, uint32_t index, iovec buffer, uint32_t type, iovec prefix,
                  const char16_t *description) {
    iovec text = string_bytes16(description);
    size_t size = sizeof(EFI_TCG2_EVENT) + prefix.length + text.length;

    auto event = xnew_sized<EFI_TCG2_EVENT>(size);
    event->Size = static_cast<uint32_t>(size);
    event->Header = {sizeof(event->Header), EFI_TCG2_EVENT_HEADER_VERSION, index, type};
    append_bytes(append_bytes(event->Event, prefix), text);

    return protocol->HashLogExtendEvent(protocol, 0, address_of(buffer.start), buffer.length, event.get());
}

EFI_STATUS report(bool measured, bool *ret_was_measured) {
    if (ret_was_measured)
        *ret_was_measured = measured;
    return EFI_SUCCESS;
}

} // namespace

EFI_TCG2_PROTOCOL *tcg2_protocol_find() {
    EFI_TCG2_BOOT_SERVICE_CAPABILITY capability;
    return find_present_tpm(&capability);
}

bool tpm_is_available() {
    return tcg2_protocol_find() != nullptr;
}

uint32_t tpm_get_active_pcr_banks() {
    // Either version counts, since calling a member that is not there would end the boot.
    EFI_TCG2_BOOT_SERVICE_CAPABILITY capability;
    auto *tcg2 = find_present_tpm(&capability);
    if (!tcg2 || is_before_1_1(capability.StructureVersion) || is_before_1_1(capability.ProtocolVersion))
        return 0;

    EFI_TCG2_EVENT_ALGORITHM_BITMAP banks = 0;
    if (auto status = tcg2->GetActivePcrBanks(tcg2, &banks); status != EFI_SUCCESS) {
        (void) log_warning(status, "Failed to get TPM2 active PCR banks, assuming none: %m");
        return 0;
    }
    return banks;
}

EFI_STATUS tpm_log_ipl_event(uint32_t pcrindex, iovec buffer, const char16_t *description,
                             bool *ret_was_measured) {
    ASSERT(description || pcrindex == UINT32_MAX);

    if (pcrindex == PCR_NONE)
        return report(false, ret_was_measured);

    // Both, where there are both: a verifier may go by either.
    auto *cc = cc_protocol_find();
    if (cc) {
        uint32_t mr_index = 0;
        if (cc->MapPcrToMrIndex(cc, pcrindex, &mr_index) != EFI_SUCCESS)
            return EFI_NOT_FOUND;
        if (auto status = extend(cc, mr_index, buffer, EV_IPL, {}, description); status != EFI_SUCCESS)
            return status;
    }

    auto *tcg2 = tcg2_protocol_find();
    if (tcg2)
        if (auto status = extend(tcg2, pcrindex, buffer, EV_IPL, {}, description); status != EFI_SUCCESS)
            return status;

    return report(cc || tcg2, ret_was_measured);
}

EFI_STATUS tpm_log_ipl_event_str8(uint32_t pcrindex, iovec buffer, const char *description,
                                  bool *ret_was_measured) {
    auto text = description ? xstrn8_to_16(description) : nullptr;
    return tpm_log_ipl_event(pcrindex, buffer, text.get(), ret_was_measured);
}

EFI_STATUS tpm_log_tagged_event(uint32_t pcrindex, iovec buffer, uint32_t event_id,
                                const char16_t *description, bool *ret_was_measured) {
    ASSERT(description || pcrindex == UINT32_MAX);
    ASSERT(event_id > 0);

    auto *tcg2 = pcrindex == PCR_NONE ? nullptr : tcg2_protocol_find();
    if (!tcg2)
        return report(false, ret_was_measured);

    TCG_PCClientTaggedEvent tag = {event_id, static_cast<uint32_t>(string_bytes16(description).length)};
    if (auto status = extend(tcg2, pcrindex, buffer, EV_EVENT_TAG, {&tag, sizeof(tag)}, description);
        status != EFI_SUCCESS)
        return status;
    return report(true, ret_was_measured);
}

EFI_STATUS tpm_log_load_options(const char16_t *options, bool *ret_was_measured) {
    ASSERT(options);

    auto status =
        tpm_log_ipl_event(PCR_KERNEL_PARAMETERS, string_bytes16(options), options, ret_was_measured);
    if (status != EFI_SUCCESS)
        return log_error(status,
                         "Unable to add load options (i.e. kernel command) line measurement to PCR %i: %m",
                         PCR_KERNEL_PARAMETERS);
    return EFI_SUCCESS;
}

} // namespace fenrova
