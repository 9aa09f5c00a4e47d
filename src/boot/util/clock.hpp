// A clock from the processor's time-stamp counter.
#pragma once

#include <stdint.h>

namespace fenrova {

// Microseconds since the counter started, or 0 when it cannot be trusted, as in any virtual machine.
uint64_t tsc_clock_usec();

} // namespace fenrova
