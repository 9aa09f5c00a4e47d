// Takes the place of the program's own processor instructions.

#include "firmware/services.hpp"

namespace fenrova {

cpuid_result cpuid(uint32_t leaf) {
    return fw().cpu.leaves[leaf];
}

uint64_t read_msr(uint32_t index) {
    return fw().cpu.registers.at(index);
}

uint64_t read_tsc() {
    return fw().cpu.tsc;
}

uint8_t read_port(uint16_t /*port*/) {
    return fw().cpu.port_value;
}

void write_port(uint16_t port, uint8_t value) {
    fw().cpu.port_writes.emplace_back(port, value);
}

} // namespace fenrova
