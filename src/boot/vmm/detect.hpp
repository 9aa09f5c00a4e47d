// Whether we run in a virtual machine, and whether its host is one that we must not trust.
#pragma once

#include <stdint.h>

namespace fenrova {

constexpr uint32_t HYPERV_ISOLATION_SNP = 2;
constexpr uint32_t HYPERV_ISOLATION_TDX = 3;

// Asks the machine once.
bool running_in_hypervisor();

// AMD SEV in any form, Intel TDX, or either of them under Hyper-V.
bool confidential_vm_detect();

bool hyperv_isolation_type_is(uint32_t type);

} // namespace fenrova
