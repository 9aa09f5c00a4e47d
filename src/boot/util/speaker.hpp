// The PC speaker.
#pragma once

#include <stdint.h>

namespace fenrova {

void speaker_beep(uint32_t count);

} // namespace fenrova
