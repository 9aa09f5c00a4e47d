#include "boot/console/mode.hpp"

#include "boot/efi-log.hpp"
#include "boot/util/firmware.hpp"
#include "efi/graphics-output.hpp"

namespace fenrova {
namespace {

// UEFI fixes the first two modes. Those after them are the firmware's own, and fit its screen.
constexpr int64_t MODE_80_25 = 0, MODE_80_50 = 1, MODE_FIRST_OWN = 2;

constexpr uint32_t FULL_HD_WIDTH = 1920, FULL_HD_HEIGHT = 1080;
constexpr size_t GLYPH_PIXELS = size_t{8} * 19;
constexpr size_t SCREEN_TO_TEXT_RATIO_MAX = 9;

enum class direction {
    UP,
    DOWN,
};

int64_t current_mode() {
    return ST->ConOut->Mode->Mode;
}

int64_t mode_count() {
    return ST->ConOut->Mode->MaxMode;
}

// Wraps around, and brings a mode that does not exist into range.
int64_t step(int64_t mode, direction way) {
    int64_t last = mode_count() - 1;
    if (way == direction::UP)
        return mode >= 0 && mode < last ? mode + 1 : 0;
    return mode > 0 && mode <= last ? mode - 1 : last;
}

EFI_STATUS request_mode(int64_t mode) {
    return ST->ConOut->SetMode(ST->ConOut, static_cast<size_t>(max(mode, MODE_80_25)));
}

// A refused mode can leave the console unusable, so the one before is set again.
EFI_STATUS change_mode(int64_t mode) {
    int64_t before = current_mode();

    log_pause();
    auto status = request_mode(mode);
    if (status != EFI_SUCCESS && request_mode(before) != EFI_SUCCESS) {
        (void) ST->ConOut->Reset(ST->ConOut, true);
        (void) request_mode(MODE_80_25);
    }
    return status;
}

EFI_STATUS try_modes_from(int64_t mode, direction way) {
    for (int64_t attempts_left = mode_count();; mode = step(mode, way))
        if (auto status = change_mode(mode); status == EFI_SUCCESS || --attempts_left <= 0)
            return status;
}

// On a large screen, a small grid is a patch of tiny text in the middle.
bool current_mode_suits_screen() {
    uint32_t width = 0, height = 0;
    if (graphics_get_resolution(&width, &height) != EFI_SUCCESS)
        return false;
    if (width <= FULL_HD_WIDTH && height <= FULL_HD_HEIGHT)
        return true;

    size_t columns = 0, rows = 0;
    console_query_mode(&columns, &rows);
    size_t text_pixels = columns * rows * GLYPH_PIXELS;
    return text_pixels > 0 && size_t{width} * height / text_pixels <= SCREEN_TO_TEXT_RATIO_MAX;
}

int64_t automatic_mode() {
    return current_mode_suits_screen() ? current_mode() : min(mode_count() - 1, MODE_FIRST_OWN);
}

} // namespace

EFI_STATUS console_set_mode(int64_t mode) {
    if (mode_count() <= 0)
        return mode == CONSOLE_MODE_KEEP ? EFI_SUCCESS : EFI_UNSUPPORTED;

    switch (mode) {
    case CONSOLE_MODE_KEEP:
        if (current_mode() >= 0 && current_mode() < mode_count())
            return EFI_SUCCESS;
        return try_modes_from(MODE_80_25, direction::UP);
    case CONSOLE_MODE_NEXT:
        return try_modes_from(step(current_mode(), direction::UP), direction::UP);
    case CONSOLE_MODE_AUTO:
        return try_modes_from(automatic_mode(), direction::UP);
    case CONSOLE_MODE_MAX:
        return try_modes_from(mode_count() - 1, direction::DOWN);
    default:
        if (mode < 0 || mode > INT32_MAX)
            ASSERT_NOT_REACHED();
        return try_modes_from(mode, direction::UP);
    }
}

void console_query_mode(size_t *x_max, size_t *y_max) {
    ASSERT(x_max);
    ASSERT(y_max);

    if (ST->ConOut->QueryMode(ST->ConOut, static_cast<size_t>(current_mode()), x_max, y_max) != EFI_SUCCESS) {
        *x_max = 80;
        *y_max = current_mode() == MODE_80_50 ? 50 : 25;
    }
}

EFI_STATUS graphics_get_resolution(uint32_t *ret_width, uint32_t *ret_height) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
    if (auto status = locate_protocol(&gop); status != EFI_SUCCESS)
        return status;
    if (!gop->Mode || !gop->Mode->Info)
        return EFI_DEVICE_ERROR;

    *ret_width = gop->Mode->Info->HorizontalResolution;
    *ret_height = gop->Mode->Info->VerticalResolution;
    return EFI_SUCCESS;
}

} // namespace fenrova
