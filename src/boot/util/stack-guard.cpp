#include "boot/util/stack-guard.hpp"

#include "boot/util/firmware.hpp"
#include "efi/rng.hpp"

// The linker's name for the first byte of the image.
extern "C" const uint8_t __ImageBase[];

uint64_t __stack_chk_guard = 0x6e3f'a10d'c492'5b00;

namespace fenrova {

[[clang::no_stack_protector]] void stack_guard_init() {
    if (auto *rng = find_protocol<EFI_RNG_PROTOCOL>())
        (void) rng->GetRNG(rng, nullptr, sizeof(__stack_chk_guard), &__stack_chk_guard);
    else
        // Weak, but it at least varies with where the firmware put us.
        __stack_chk_guard ^= address_of(__ImageBase) + EFI_PAGE_SIZE;
}

} // namespace fenrova
