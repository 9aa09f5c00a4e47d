#include "boot/util/cpu.hpp"

namespace fenrova {

cpuid_result cpuid(uint32_t leaf) {
    cpuid_result result = {};
    asm volatile("cpuid"
                 : "=a"(result.eax), "=b"(result.ebx), "=c"(result.ecx), "=d"(result.edx)
                 : "a"(leaf), "c"(0));
    return result;
}

uint64_t read_msr(uint32_t index) {
    uint32_t low = 0, high = 0;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(index));
    return uint64_t{high} << 32 | low;
}

uint64_t read_tsc() {
    return __builtin_ia32_rdtsc();
}

uint8_t read_port(uint16_t port) {
    uint8_t value = 0;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void write_port(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

} // namespace fenrova
