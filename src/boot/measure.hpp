// Measuring into the TPM and the registers of a confidential VM. The firmware hashes and keeps the log.
//
// Having nowhere to measure to is no error. `ret_was_measured` may be null. It tells whether any register was
// extended, and is left alone when an error is returned.
#pragma once

#include "efi/tcg2.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

constexpr uint32_t PCR_KERNEL_IMAGE = 11;
constexpr uint32_t PCR_KERNEL_PARAMETERS = 12;
constexpr uint32_t PCR_INITRD_SYSEXTS = 13;

// Measures nothing, and needs no description.
constexpr uint32_t PCR_NONE = UINT32_MAX;

// Null unless there is a TPM behind the protocol.
EFI_TCG2_PROTOCOL *tcg2_protocol_find();
bool tpm_is_available();

// 0 without a TPM, and when the protocol is older than version 1.1, which cannot tell.
uint32_t tpm_get_active_pcr_banks();

// Into the confidential-computing register first, then into the TPM.
EFI_STATUS tpm_log_ipl_event(uint32_t pcrindex, iovec buffer, const char16_t *description,
                             bool *ret_was_measured);
EFI_STATUS tpm_log_ipl_event_str8(uint32_t pcrindex, iovec buffer, const char *description,
                                  bool *ret_was_measured);

// Into the TPM alone.
EFI_STATUS tpm_log_tagged_event(uint32_t pcrindex, iovec buffer, uint32_t event_id,
                                const char16_t *description, bool *ret_was_measured);

// A command line, which is its own description. The only one of these that logs its failure.
EFI_STATUS tpm_log_load_options(const char16_t *options, bool *ret_was_measured);

} // namespace fenrova
