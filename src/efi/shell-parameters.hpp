// The arguments of an image that the UEFI shell started.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

struct EFI_SHELL_PARAMETERS_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("752f3136-4e16-4fdc-a22a-e5f46812f4ca");

    const char16_t *const *Argv;
    size_t Argc;
};
static_assert(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 16);

} // namespace fenrova
