// Every privileged or machine-dependent instruction that we use. The host tests link their own.
#pragma once

#include <stdint.h>

namespace fenrova {

struct cpuid_result {
    uint32_t eax, ebx, ecx, edx;
};

// Always subleaf 0.
cpuid_result cpuid(uint32_t leaf);

// Faults when the processor has no such register.
uint64_t read_msr(uint32_t index);

uint64_t read_tsc();
uint8_t read_port(uint16_t port);
void write_port(uint16_t port, uint8_t value);

} // namespace fenrova
