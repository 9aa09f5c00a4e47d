// Keyboards, and the one timer that waiting for them takes.

#include <algorithm>

#include "firmware/services.hpp"

namespace fenrova {
namespace {

// Also finds a keyboard by its protocol pointer, because the protocol is the first member and
// shares the address. It has to stay first.
fake_keyboard *keyboard_of(EFI_EVENT event) {
    for (fake_keyboard &keyboard : fw().input.keyboards)
        if (&keyboard == event)
            return &keyboard;
    return nullptr;
}

EFIAPI EFI_STATUS read_key_stroke_ex(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *protocol, EFI_KEY_DATA *data) {
    MAY_FAIL("ReadKeyStroke");
    auto &keys = keyboard_of(protocol)->keys;
    if (keys.empty())
        return EFI_NOT_READY;

    *data = keys.front();
    keys.pop_front();
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *key) {
    EFI_KEY_DATA data = {};
    // Goes through the extended call, so both protocols take keys from one queue and share the
    // name "ReadKeyStroke" for failures. With no key, the caller gets a zeroed one.
    EFI_STATUS status = read_key_stroke_ex(&fw().input.keyboards.front().protocol, &data);
    *key = data.Key;
    return status;
}

EFIAPI EFI_STATUS create_event(uint32_t, size_t, void *, void *, EFI_EVENT *event) {
    MAY_FAIL("CreateEvent");
    *event = &fw().input.timer.emplace();
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_timer(EFI_EVENT, EFI_TIMER_DELAY, uint64_t time_100ns) {
    MAY_FAIL("SetTimer");
    // Changes the value in place, so the event's address stays the same. The kind of delay is
    // ignored.
    fw().input.timer = time_100ns;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS close_event(EFI_EVENT) {
    fw().input.timer.reset();
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS check_event(EFI_EVENT event) {
    const fake_keyboard *keyboard = keyboard_of(event);
    // The timer's event ends up here too, which wait_for_event just treats as not ready.
    if (!keyboard)
        return EFI_INVALID_PARAMETER;
    return keyboard->keys.empty() ? EFI_NOT_READY : EFI_SUCCESS;
}

EFIAPI EFI_STATUS wait_for_event(size_t n_events, EFI_EVENT *events, size_t *index) {
    MAY_FAIL("WaitForEvent");
    fake_input &input = fw().input;
    // Runs before the keys are looked at, so a key that a test adds here ends this very wait.
    input.on_wait();

    for (*index = 0; *index < n_events; ++*index)
        if (check_event(events[*index]) == EFI_SUCCESS)
            return EFI_SUCCESS;

    *index = std::find(events, events + n_events, &*input.timer) - events;
    // With no key ready the timer runs out at once, so it must exist by now. Units of 100 ns
    // become microseconds: 5,000,000 give 500,000.
    input.waited_usec.push_back(*input.timer / 10);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_watchdog_timer(size_t seconds, uint64_t, size_t, const char16_t *) {
    // Compares in units of 100 ns: 5 seconds are 50,000,000 and must exceed the timer's setting.
    // Zero seconds, which turns the watchdog off, is noted as a misuse even without a timer.
    if (seconds * 10'000'000 <= fw().input.timer.value_or(0))
        fw().misuses.emplace_back("a watchdog that is off, or bites during the wait");
    return fw().enter("SetWatchdogTimer");
}

fake_keyboard &new_keyboard() {
    fake_keyboard &keyboard = fw().input.keyboards.emplace_back();
    keyboard.protocol = {.ReadKeyStrokeEx = read_key_stroke_ex, .WaitForKeyEx = &keyboard};
    return keyboard;
}

} // namespace

fake_keyboard &firmware::add_keyboard(EFI_HANDLE handle) {
    fake_keyboard &keyboard = new_keyboard();
    install(&keyboard.protocol, handle);
    return keyboard;
}

void attach_input() {
    // This makes the first keyboard, the one that read_key_stroke uses. Its extended protocol is
    // not installed on a handle.
    fw().input.plain = {.ReadKeyStroke = read_key_stroke, .WaitForKey = &new_keyboard()};
    fw().system_table.ConIn = &fw().input.plain;
    fw().system_table.ConsoleInHandle = fw().add_handle();

    EFI_BOOT_SERVICES &services = fw().boot_services;
    services.CreateEvent = create_event;
    services.SetTimer = set_timer;
    services.CloseEvent = close_event;
    services.CheckEvent = check_event;
    services.WaitForEvent = wait_for_event;
    services.SetWatchdogTimer = set_watchdog_timer;
}

} // namespace fenrova
