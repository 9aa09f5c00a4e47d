#include "boot/efi-log.hpp"

#include "boot/util/firmware.hpp"

namespace fenrova {
namespace {

constexpr size_t PAUSE_USEC_PER_MESSAGE = 2'500'000;
constexpr uint32_t PAUSE_MESSAGES_MAX = 4;
constexpr size_t HALT_STALL_USEC = 60'000'000;

uint32_t logged_message_count;
bool assertion_in_progress;

void output(const char16_t *text) {
    (void) ST->ConOut->OutputString(ST->ConOut, text);
}

void begin_line(uint8_t attribute) {
    if (ST->ConOut->Mode->CursorColumn > 0)
        output(u"\r\n");
    (void) ST->ConOut->SetAttribute(ST->ConOut, attribute);
}

} // namespace

EFI_STATUS log_internal(EFI_STATUS status, uint8_t attribute, const char *format, format_arguments args) {
    ASSERT(format);

    int32_t previous_attribute = ST->ConOut->Mode->Attribute;
    begin_line(attribute);
    vprint_with_status(status, format, args);
    output(u"\r\n");
    (void) ST->ConOut->SetAttribute(ST->ConOut, static_cast<size_t>(previous_attribute));

    logged_message_count++;
    return status;
}

void log_pause() {
    if (logged_message_count == 0)
        return;

    (void) BS->Stall(min(logged_message_count, PAUSE_MESSAGES_MAX) * PAUSE_USEC_PER_MESSAGE);
    logged_message_count = 0;
}

void efi_assert(const char *expression, const char *file, unsigned line, const char *function) {
    // Formatting the report takes memory, and running out of it may be what is being reported.
    if (assertion_in_progress)
        halt_with_message(u"fenrova-boot: Nested assertion failure, halting.");
    assertion_in_progress = true;

    (void) log_error(EFI_INVALID_PARAMETER, "fenrova-boot: Assertion '%s' failed at %s:%u@%s, halting.",
                     expression, file, line, function);
    halt_forever();
}

void halt_forever() {
    for (;;)
        (void) BS->Stall(HALT_STALL_USEC);
}

void halt_with_message(const char16_t *message) {
    begin_line(EFI_LIGHTRED);
    output(message);
    halt_forever();
}

void halt_unknown_error() {
    halt_with_message(u"fenrova-boot: Unknown error, halting.");
}

} // namespace fenrova
