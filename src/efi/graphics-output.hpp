// The screen as pixels.
#pragma once

#include "efi/base.hpp"

namespace fenrova {

struct EFI_GRAPHICS_OUTPUT_BLT_PIXEL {
    uint8_t Blue, Green, Red, Reserved;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL) == 4);

enum EFI_GRAPHICS_OUTPUT_BLT_OPERATION : uint32_t {
    EfiBltVideoFill = 0,
    EfiBltVideoToBltBuffer = 1,
    EfiBltBufferToVideo = 2,
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
    uint32_t Version;
    uint32_t HorizontalResolution;
    uint32_t VerticalResolution;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 12);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
    uint32_t MaxMode;
    uint32_t Mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE) == 16);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
    static constexpr EFI_GUID GUID = make_guid("9042a9de-23dc-4a38-96fb-7aded080516a");

    unused_service QueryMode, SetMode;
    EFIAPI EFI_STATUS (*Blt)(EFI_GRAPHICS_OUTPUT_PROTOCOL *, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *,
                             EFI_GRAPHICS_OUTPUT_BLT_OPERATION, size_t from_x, size_t from_y, size_t to_x,
                             size_t to_y, size_t width, size_t height, size_t delta);
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL) == 32);

} // namespace fenrova
