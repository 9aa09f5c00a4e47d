#include "boot/vmm/detect.hpp"

#include "boot/smbios.hpp"
#include "boot/util/cpu-vendor.hpp"

namespace fenrova {
namespace {

constexpr uint32_t CPUID_FEATURES = 1;
constexpr uint32_t FEATURE_HYPERVISOR = 1U << 31;

constexpr uint32_t CPUID_INTEL_TDX = 0x21;

constexpr uint32_t CPUID_EXTENDED = 0x80000000;
constexpr uint32_t CPUID_AMD_ENCRYPTION = 0x8000001F;
constexpr uint32_t ENCRYPTION_SEV_SUPPORTED = 1U << 1;
constexpr uint32_t SEV_STATUS = 0xC0010131;
constexpr uint64_t SEV_ANY_ACTIVE = 0x7; // SEV, SEV-ES, SEV-SNP

constexpr uint32_t CPUID_HYPERVISOR = 0x40000000;
constexpr uint32_t CPUID_HYPERV_PRIVILEGES = 0x40000003;
constexpr uint32_t CPUID_HYPERV_ISOLATION = 0x4000000C;
constexpr uint32_t HYPERV_HIGHEST_LEAF_MIN = 0x40000005, HYPERV_HIGHEST_LEAF_MAX = 0x4000FFFF;
constexpr uint32_t HYPERV_CPU_MANAGEMENT = 1U << 12;
constexpr uint32_t HYPERV_ISOLATED = 1U << 22;
constexpr uint32_t HYPERV_ISOLATION_TYPE_MASK = 0xF;

constexpr int NOT_YET_KNOWN = -1;
int hypervisor_cache = NOT_YET_KNOWN;

bool cpu_reports_hypervisor() {
    return cpuid(CPUID_VENDOR).eax >= CPUID_FEATURES && (cpuid(CPUID_FEATURES).ecx & FEATURE_HYPERVISOR);
}

bool sev_detect() {
    if (cpuid(CPUID_EXTENDED).eax < CPUID_AMD_ENCRYPTION)
        return false;

    // Without SEV the register does not exist. Hyper-V hides both from its isolated guests.
    if (!(cpuid(CPUID_AMD_ENCRYPTION).eax & ENCRYPTION_SEV_SUPPORTED))
        return hyperv_isolation_type_is(HYPERV_ISOLATION_SNP);
    return (read_msr(SEV_STATUS) & SEV_ANY_ACTIVE) != 0;
}

bool tdx_detect(uint32_t highest_leaf) {
    if (highest_leaf < CPUID_INTEL_TDX)
        return false;

    return vendor_is(cpuid(CPUID_INTEL_TDX), "IntelTDX    ") ||
           hyperv_isolation_type_is(HYPERV_ISOLATION_TDX);
}

} // namespace

bool hyperv_isolation_type_is(uint32_t type) {
    cpuid_result hypervisor = cpuid(CPUID_HYPERVISOR);
    if (hypervisor.eax < HYPERV_HIGHEST_LEAF_MIN || hypervisor.eax > HYPERV_HIGHEST_LEAF_MAX ||
        !registers_spell(hypervisor.ebx, hypervisor.ecx, hypervisor.edx, "Microsoft Hv"))
        return false;

    // A partition that manages processors is the host's own.
    if ((cpuid(CPUID_HYPERV_PRIVILEGES).ebx & (HYPERV_ISOLATED | HYPERV_CPU_MANAGEMENT)) != HYPERV_ISOLATED)
        return false;

    return (cpuid(CPUID_HYPERV_ISOLATION).ebx & HYPERV_ISOLATION_TYPE_MASK) == type;
}

bool confidential_vm_detect() {
    if (!cpu_reports_hypervisor())
        return false;

    cpuid_result vendor = cpuid(CPUID_VENDOR);
    if (vendor_is(vendor, "AuthenticAMD"))
        return sev_detect();
    return vendor_is(vendor, "GenuineIntel") && tdx_detect(vendor.eax);
}

bool running_in_hypervisor() {
    if (hypervisor_cache == NOT_YET_KNOWN)
        hypervisor_cache = cpu_reports_hypervisor() || smbios_reports_vm();
    return hypervisor_cache != 0;
}

} // namespace fenrova
