#include "boot/console/input.hpp"

#include "boot/efi-log.hpp"
#include "boot/util/firmware.hpp"

namespace fenrova {
namespace {

constexpr size_t WATCHDOG_SECONDS = 300;
constexpr uint64_t WATCHDOG_CODE = 0x10000;
constexpr uint64_t WAIT_SLICE_USEC = WATCHDOG_SECONDS / 2 * uint64_t{1'000'000};
constexpr uint64_t TIMER_TICKS_PER_USEC = 10;

// Each is the left and the right key together.
constexpr uint32_t MODIFIER_SHIFT = 0x03;
constexpr uint32_t MODIFIERS[] = {MODIFIER_SHIFT, 0x0c, 0x30, 0xc0};

// The console should gather every keyboard, but some firmware leaves one out. That one is the extra.
bool inputs_looked_up;
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *main_input;
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *extra_input;

void close_event(EFI_EVENT event) {
    (void) BS->CloseEvent(event);
}

bool is_usable(const EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *input) {
    return input && BS->CheckEvent(input->WaitForKeyEx) != EFI_INVALID_PARAMETER;
}

void look_up_inputs() {
    auto *any = find_protocol<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>();
    if (is_usable(any))
        extra_input = any;

    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *console = nullptr;
    if (handle_protocol(ST->ConsoleInHandle, &console) == EFI_SUCCESS && is_usable(console))
        main_input = console;

    if (extra_input == main_input)
        extra_input = nullptr;
    inputs_looked_up = true;
}

void arm_watchdog() {
    (void) BS->SetWatchdogTimer(WATCHDOG_SECONDS, WATCHDOG_CODE, 0, nullptr);
}

// In slices, so that the watchdog neither resets a machine that is only waiting nor has to be switched off.
EFI_STATUS wait_for_key(EFI_EVENT timer, uint64_t timeout_usec) {
    EFI_EVENT events[3] = {timer, main_input ? main_input->WaitForKeyEx : ST->ConIn->WaitForKey};
    size_t n_events = 2;
    if (extra_input)
        events[n_events++] = extra_input->WaitForKeyEx;

    for (;;) {
        uint64_t slice_usec = min(timeout_usec, WAIT_SLICE_USEC);
        if (auto status = BS->SetTimer(timer, TimerRelative, slice_usec * TIMER_TICKS_PER_USEC);
            status != EFI_SUCCESS)
            return log_error(status, "Error arming timer event: %m");

        size_t index = 0;
        arm_watchdog();
        auto status = BS->WaitForEvent(n_events, events, &index);
        arm_watchdog();
        if (status != EFI_SUCCESS)
            return log_error(status, "Error waiting for events: %m");

        if (events[index] != timer)
            return EFI_SUCCESS;
        if (timeout_usec == slice_usec)
            return EFI_TIMEOUT;
        if (timeout_usec != WAIT_FOREVER)
            timeout_usec -= slice_usec;
    }
}

EFI_STATUS read_key(EFI_KEY_DATA *ret) {
    if (extra_input && BS->CheckEvent(extra_input->WaitForKeyEx) == EFI_SUCCESS) {
        main_input = extra_input;
        extra_input = nullptr;
    }
    if (main_input)
        return main_input->ReadKeyStrokeEx(main_input, ret);

    if (BS->CheckEvent(ST->ConIn->WaitForKey) != EFI_SUCCESS)
        return EFI_NOT_READY;
    return ST->ConIn->ReadKeyStroke(ST->ConIn, &ret->Key);
}

uint64_t key_code(const EFI_KEY_DATA &data) {
    uint32_t held = data.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID ? data.KeyState.KeyShiftState : 0;
    if (data.Key.UnicodeChar != 0)
        held &= ~MODIFIER_SHIFT;

    uint64_t modifiers = 0;
    for (uint32_t modifier : MODIFIERS)
        if (held & modifier)
            modifiers |= modifier;
    return modifiers << 32 | uint64_t{data.Key.ScanCode} << 16 | data.Key.UnicodeChar;
}

} // namespace

EFI_STATUS console_key_read(uint64_t *key, uint64_t timeout_usec) {
    if (!inputs_looked_up)
        look_up_inputs();

    owner<void, close_event> timer;
    if (auto status = BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, timer.out()); status != EFI_SUCCESS)
        return log_error(status, "Error creating timer event: %m");
    if (auto status = wait_for_key(timer.get(), timeout_usec); status != EFI_SUCCESS)
        return status;

    EFI_KEY_DATA data = {};
    if (auto status = read_key(&data); status != EFI_SUCCESS)
        return status;

    if (key)
        *key = key_code(data);
    return EFI_SUCCESS;
}

} // namespace fenrova
