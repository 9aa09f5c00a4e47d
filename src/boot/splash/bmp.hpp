// Uncompressed BMP pictures, stored bottom row first.
#pragma once

#include "efi/graphics-output.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

struct bmp_masks {
    uint32_t red, green, blue;
    uint32_t alpha; // 0: opaque
};

// Views into a picture that was accepted.
struct bmp_picture {
    uint32_t width, height;
    uint16_t depth;
    size_t row_size;
    iovec palette; // to the end of the file, since an index is not held to the palette's length
    iovec pixels;
    bmp_masks masks;
};

// EFI_INVALID_PARAMETER: malformed or too large. EFI_UNSUPPORTED: a kind of BMP that we do not decode.
EFI_STATUS bmp_parse(iovec content, bmp_picture *ret);

// Draws over `canvas`, which has the picture's size, top row first, and holds what lies behind the picture.
void bmp_decode(const bmp_picture &picture, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *canvas);

} // namespace fenrova
