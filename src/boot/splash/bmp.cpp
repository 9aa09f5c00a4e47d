#include "boot/splash/bmp.hpp"

#include "fundamental/arithmetic.hpp"

namespace fenrova {
namespace {

using pixel = EFI_GRAPHICS_OUTPUT_BLT_PIXEL;

constexpr size_t PIXEL_ARRAY_MAX = size_t{64} << 20;
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_BIT_FIELDS = 3;
constexpr uint32_t CHANNEL_MAX = 0xFF;
constexpr bmp_masks DEFAULT_MASKS_16 = {0x7C00, 0x03E0, 0x001F, 0};
constexpr bmp_masks DEFAULT_MASKS_32 = {0xFF0000, 0x00FF00, 0x0000FF, 0};

struct bmp_file_header {
    char signature[2];
    le32 file_size;
    le32 reserved;
    le32 pixel_offset;
};
static_assert(sizeof(bmp_file_header) == 14);

// A longer one goes on with the red, green, blue and alpha masks.
struct bmp_info_header {
    le32 header_size;
    le32 width;
    le32 height;
    le16 planes;
    le16 depth;
    le32 compression;
    uint8_t unread[12];
    le32 colours_used;
    le32 important_colours;
};
static_assert(sizeof(bmp_info_header) == 40 && offsetof(bmp_info_header, colours_used) == 32);

struct bmp_colour {
    uint8_t blue, green, red;
};
static_assert(sizeof(bmp_colour) == 3);

constexpr size_t PALETTE_ENTRY_SIZE = 4;

struct channel {
    uint32_t mask, shift, scale;
};

struct channel_set {
    channel red, green, blue, alpha;
};

bool uses_palette(uint16_t depth) {
    return depth == 1 || depth == 4 || depth == 8;
}

bool uses_masks(uint16_t depth) {
    return depth == 16 || depth == 32;
}

bool is_supported(const bmp_info_header *info) {
    if (info->header_size < sizeof(*info))
        return false;
    if (uses_masks(info->depth))
        return info->compression == COMPRESSION_NONE || info->compression == COMPRESSION_BIT_FIELDS;
    return (uses_palette(info->depth) || info->depth == 24) && info->compression == COMPRESSION_NONE;
}

size_t palette_size(const bmp_info_header *info) {
    if (info->colours_used == 0 && uses_palette(info->depth))
        return PALETTE_ENTRY_SIZE << info->depth;
    return PALETTE_ENTRY_SIZE * info->colours_used;
}

// Only masks inside the header count, whatever the compression says.
bmp_masks read_masks(const bmp_info_header *info) {
    iovec extension = slice_from({info, info->header_size}, sizeof(*info));
    if (const auto *masks = record_at<le32>(extension, 0, 4))
        return {masks[0], masks[1], masks[2], masks[3]};
    if (const auto *masks = record_at<le32>(extension, 0, 3))
        return {masks[0], masks[1], masks[2], 0};
    return info->depth == 16 ? DEFAULT_MASKS_16 : DEFAULT_MASKS_32;
}

// A mask of no bits, or of more than eight, gives a channel that is always 0.
channel make_channel(uint32_t mask) {
    if (mask == 0)
        return {};

    uint64_t highest_value = (uint64_t{1} << __builtin_popcount(mask)) - 1;
    return {mask, static_cast<uint32_t>(__builtin_ctz(mask)),
            static_cast<uint32_t>(CHANNEL_MAX / highest_value)};
}

uint8_t channel_value(const channel &channel, uint32_t value) {
    return static_cast<uint8_t>(((value & channel.mask) >> channel.shift) * channel.scale);
}

// Divides by 256 rather than 255, so even an opaque pixel comes out a shade darker.
uint8_t blend(uint8_t behind, uint8_t colour, uint32_t alpha) {
    return static_cast<uint8_t>((behind * (CHANNEL_MAX - alpha) + colour * alpha) >> 8);
}

void paint(pixel *out, const bmp_colour &colour) {
    *out = {colour.blue, colour.green, colour.red, out->Reserved};
}

// An index that points past the file leaves what is behind the picture.
void decode_palette_row(const bmp_picture &picture, iovec row, pixel *out) {
    for (size_t x = 0; x < picture.width; x++) {
        size_t bit = x * picture.depth;
        size_t index =
            *record_at<uint8_t>(row, bit / 8) >> (8 - picture.depth - bit % 8) & ((1U << picture.depth) - 1);
        if (const auto *colour = record_at<bmp_colour>(picture.palette, index * PALETTE_ENTRY_SIZE))
            paint(&out[x], *colour);
    }
}

void decode_direct_row(uint32_t width, iovec row, pixel *out) {
    const auto *colours = record_at<bmp_colour>(row, 0, width);
    for (size_t x = 0; x < width; x++)
        paint(&out[x], colours[x]);
}

template <typename Stored>
void decode_masked_row(uint32_t width, iovec row, const channel_set &channels, pixel *out) {
    const auto *values = record_at<Stored>(row, 0, width);
    for (size_t x = 0; x < width; x++) {
        uint32_t value = values[x];
        uint32_t alpha = channels.alpha.mask != 0 ? channel_value(channels.alpha, value) : CHANNEL_MAX;
        out[x].Red = blend(out[x].Red, channel_value(channels.red, value), alpha);
        out[x].Green = blend(out[x].Green, channel_value(channels.green, value), alpha);
        out[x].Blue = blend(out[x].Blue, channel_value(channels.blue, value), alpha);
    }
}

} // namespace

EFI_STATUS bmp_parse(iovec content, bmp_picture *ret) {
    const auto *file = record_at<bmp_file_header>(content, 0);
    const auto *info = record_at<bmp_info_header>(content, sizeof(bmp_file_header));
    if (!file || !info || file->signature[0] != 'B' || file->signature[1] != 'M' ||
        file->file_size != content.length || file->pixel_offset > content.length)
        return EFI_INVALID_PARAMETER;
    if (!is_supported(info))
        return EFI_UNSUPPORTED;

    size_t row_size = divide_round_up(size_t{info->depth} * info->width, 32) * 4;
    size_t array_size = row_size;
    if (!checked_multiply(&array_size, info->height) || array_size > PIXEL_ARRAY_MAX ||
        !lies_inside(content, file->pixel_offset, array_size))
        return EFI_INVALID_PARAMETER;

    size_t headers_end = sizeof(*file) + info->header_size;
    if (file->pixel_offset != headers_end && file->pixel_offset != headers_end + palette_size(info))
        return EFI_INVALID_PARAMETER;

    *ret = {
        .width = info->width,
        .height = info->height,
        .depth = info->depth,
        .row_size = row_size,
        .palette = slice_from(content, headers_end),
        .pixels = slice(content, file->pixel_offset, array_size),
        .masks = read_masks(info),
    };
    return EFI_SUCCESS;
}

void bmp_decode(const bmp_picture &picture, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *canvas) {
    const bmp_masks &masks = picture.masks;
    channel_set channels = {make_channel(masks.red), make_channel(masks.green), make_channel(masks.blue),
                            make_channel(masks.alpha)};

    // By bytes rather than by the height, which can be billions when the width is 0.
    pixel *out = canvas + size_t{picture.width} * picture.height;
    for (size_t offset = 0; offset < picture.pixels.length; offset += picture.row_size) {
        iovec row = slice(picture.pixels, offset, picture.row_size);
        out -= picture.width;

        if (uses_palette(picture.depth))
            decode_palette_row(picture, row, out);
        else if (picture.depth == 16)
            decode_masked_row<le16>(picture.width, row, channels, out);
        else if (picture.depth == 32)
            decode_masked_row<le32>(picture.width, row, channels, out);
        else
            decode_direct_row(picture.width, row, out);
    }
}

} // namespace fenrova
