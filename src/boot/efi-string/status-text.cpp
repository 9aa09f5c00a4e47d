#include "boot/efi-string/status-text.hpp"

#include "fundamental/arithmetic.hpp"

namespace fenrova {
namespace {

constexpr const char *efi_warning_texts[] = {
    "Success",          "Unknown glyph", "Delete failure", "Write failure",
    "Buffer too small", "Stale data",    "File system",    "Reset required",
};

constexpr const char *efi_error_texts[] = {
    "Error",
    "Load error",
    "Invalid parameter",
    "Unsupported",
    "Bad buffer size",
    "Buffer too small",
    "Not ready",
    "Device error",
    "Write protected",
    "Out of resources",
    "Volume corrupt",
    "Volume full",
    "No media",
    "Media changed",
    "Not found",
    "Access denied",
    "No response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP error",
    "TFTP error",
    "Protocol error",
    "Incompatible version",
    "Security violation",
    "CRC error",
    "End of media",
    "Reserved (29)",
    "Reserved (30)",
    "End of file",
    "Invalid language",
    "Compromised data",
    "IP address conflict",
    "HTTP error",
};

} // namespace

const char *status_text(EFI_STATUS status) {
    uint64_t code = status & ~EFI_ERROR_BIT;
    if (status & EFI_ERROR_BIT)
        return code < count_of(efi_error_texts) ? efi_error_texts[code] : nullptr;
    return code < count_of(efi_warning_texts) ? efi_warning_texts[code] : nullptr;
}

} // namespace fenrova
