#include "boot/util/speaker.hpp"

#include "boot/util/cpu.hpp"
#include "boot/util/firmware.hpp"

namespace fenrova {
namespace {

constexpr uint16_t TIMER_CHANNEL_2_PORT = 0x42;
constexpr uint16_t TIMER_CONTROL_PORT = 0x43;
constexpr uint8_t TIMER_CHANNEL_2_SQUARE_WAVE = 0xB6;
constexpr uint32_t TIMER_HZ = 1'193'182;

constexpr uint16_t SPEAKER_PORT = 0x61;
constexpr uint8_t SPEAKER_ON = 0x03;

constexpr uint32_t PITCH_HZ = 500;
constexpr size_t BEEP_USEC = 100'000;
constexpr size_t GAP_USEC = 400'000;

} // namespace

void speaker_beep(uint32_t count) {
    constexpr uint16_t DIVISOR = TIMER_HZ / PITCH_HZ;

    write_port(TIMER_CONTROL_PORT, TIMER_CHANNEL_2_SQUARE_WAVE);
    write_port(TIMER_CHANNEL_2_PORT, DIVISOR & 0xFF);
    write_port(TIMER_CHANNEL_2_PORT, DIVISOR >> 8);

    uint8_t state = read_port(SPEAKER_PORT);
    for (uint32_t i = 0; i < count; i++) {
        if (i > 0)
            (void) BS->Stall(GAP_USEC);
        write_port(SPEAKER_PORT, state | SPEAKER_ON);
        (void) BS->Stall(BEEP_USEC);
        write_port(SPEAKER_PORT, state & ~SPEAKER_ON);
    }

    // Silence is promised even when there was no beep to end.
    if (count == 0 && (state & SPEAKER_ON))
        write_port(SPEAKER_PORT, state & ~SPEAKER_ON);
}

} // namespace fenrova
