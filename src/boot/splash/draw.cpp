#include "boot/splash/draw.hpp"

#include "boot/splash/bmp.hpp"
#include "boot/util/firmware.hpp"
#include "boot/util/memory.hpp"
#include "boot/util/screen.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

// To match the firmware's own boot screen.
EFI_GRAPHICS_OUTPUT_BLT_PIXEL background_pixel() {
    constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL BLACK = {}, LIGHT_GREY = {0xC0, 0xC0, 0xC0, 0};
    return strncasecmp16(ST->FirmwareVendor, u"Apple") == 0 ? LIGHT_GREY : BLACK;
}

size_t centre(size_t picture, size_t screen) {
    return picture < screen ? (screen - picture) / 2 : 0;
}

} // namespace

EFI_STATUS graphics_splash(const void *content, size_t content_size) {
    if (content_size == 0)
        return EFI_SUCCESS;
    ASSERT(content);

    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
    if (auto status = locate_protocol(&gop); status != EFI_SUCCESS)
        return status;

    bmp_picture picture = {};
    if (auto status = bmp_parse({content, content_size}, &picture); status != EFI_SUCCESS)
        return status;

    if (!gop->Mode || !gop->Mode->Info)
        return EFI_DEVICE_ERROR;
    size_t screen_width = gop->Mode->Info->HorizontalResolution,
           screen_height = gop->Mode->Info->VerticalResolution;
    size_t width = picture.width, height = picture.height;
    size_t x = centre(width, screen_width), y = centre(height, screen_height);

    auto background = background_pixel();
    if (auto status = gop->Blt(gop, &background, EfiBltVideoFill, 0, 0, 0, 0, screen_width, screen_height, 0);
        status != EFI_SUCCESS)
        return status;

    auto canvas = xnew<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>(width * height);
    if (auto status = gop->Blt(gop, canvas.get(), EfiBltVideoToBltBuffer, x, y, 0, 0, width, height, 0);
        status != EFI_SUCCESS)
        return status;
    bmp_decode(picture, canvas.get());

    if (auto status = console_control_set_mode(true); status != EFI_SUCCESS)
        return status;
    return gop->Blt(gop, canvas.get(), EfiBltBufferToVideo, 0, 0, x, y, width, height, 0);
}

} // namespace fenrova
