// The twelve-character signatures that CPUID spreads over three registers.
#pragma once

#include "boot/util/cpu.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {

constexpr uint32_t CPUID_VENDOR = 0;

inline bool registers_spell(uint32_t first, uint32_t second, uint32_t third, const char (&signature)[13]) {
    const le32 text[] = {first, second, third};
    return memcmp(text, signature, sizeof(text)) == 0;
}

// The processor's own leaves put EDX before ECX. A hypervisor's do not.
inline bool vendor_is(const cpuid_result &leaf, const char (&signature)[13]) {
    return registers_spell(leaf.ebx, leaf.edx, leaf.ecx, signature);
}

} // namespace fenrova
