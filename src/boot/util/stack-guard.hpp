// The value that the compiler's stack protector puts between a function's buffers and its return address.
#pragma once

#include <stdint.h>

extern "C" uint64_t __stack_chk_guard;

namespace fenrova {

// Changes the guard, so no function that is running at the time may be a guarded one.
void stack_guard_init();

} // namespace fenrova
