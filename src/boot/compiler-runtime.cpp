// The symbols that the compiler itself emits calls to. On the host, the C library has them.

#include "boot/efi-log.hpp"
#include "boot/util/memory.hpp"

#pragma clang diagnostic ignored "-Wmissing-prototypes"

extern "C" {

void *memcpy(void *dest, const void *src, size_t n) {
    return fenrova::memcpy(dest, src, n);
}

void *memset(void *p, int c, size_t n) {
    return fenrova::memset(p, c, n);
}

[[noreturn]] void __stack_chk_fail() {
    fenrova::halt_with_message(u"fenrova-boot: Stack check failed, halting.");
}

[[noreturn, gnu::used]] void __stack_chk_fail_local() {
    __stack_chk_fail();
}
}
