#include "boot/util/clock.hpp"

#include "boot/util/cpu-vendor.hpp"
#include "boot/util/firmware.hpp"
#include "boot/vmm/detect.hpp"
#include "fundamental/arithmetic.hpp"

namespace fenrova {
namespace {

constexpr uint32_t CPUID_TSC_RATIO = 0x15;
constexpr uint32_t CPUID_FREQUENCY = 0x16;
constexpr uint64_t HZ_PER_MHZ = 1'000'000;
constexpr uint64_t USEC_PER_SEC = 1'000'000;
constexpr uint64_t CALIBRATION_USEC = 1000;

uint64_t ticks_per_second;

uint64_t frequency_from_cpuid() {
    cpuid_result vendor = cpuid(CPUID_VENDOR);
    if (vendor.eax < CPUID_TSC_RATIO || !vendor_is(vendor, "GenuineIntel"))
        return 0;

    cpuid_result ratio = cpuid(CPUID_TSC_RATIO);
    uint64_t denominator = ratio.eax, numerator = ratio.ebx, crystal_hz = ratio.ecx;
    if (denominator == 0 || numerator == 0)
        return 0;

    if (crystal_hz == 0 && vendor.eax >= CPUID_FREQUENCY)
        crystal_hz = cpuid(CPUID_FREQUENCY).eax * HZ_PER_MHZ * denominator / numerator;
    return crystal_hz * numerator / denominator;
}

uint64_t frequency_from_stall() {
    uint64_t before = read_tsc();
    (void) BS->Stall(CALIBRATION_USEC);
    uint64_t after = read_tsc();
    return after < before ? 0 : (after - before) * (USEC_PER_SEC / CALIBRATION_USEC);
}

// Long division, a decimal place at a time: the plain product overflows after hours of uptime.
uint64_t ticks_to_usec(uint64_t ticks, uint64_t frequency) {
    size_t usec = ticks / frequency, rest = ticks % frequency;
    for (uint64_t scale = 1; scale < USEC_PER_SEC; scale *= 10) {
        if (!checked_multiply(&usec, 10) || !checked_multiply(&rest, 10) ||
            !checked_add(&usec, rest / frequency))
            return 0;
        rest %= frequency;
    }
    return usec;
}

} // namespace

uint64_t tsc_clock_usec() {
    if (running_in_hypervisor())
        return 0;

    uint64_t ticks = read_tsc();
    if (ticks == 0)
        return 0;

    if (ticks_per_second == 0)
        ticks_per_second = frequency_from_cpuid();
    if (ticks_per_second == 0)
        ticks_per_second = frequency_from_stall();
    return ticks_per_second == 0 ? 0 : ticks_to_usec(ticks, ticks_per_second);
}

} // namespace fenrova
