// The text console and the screen.

#include "firmware/services.hpp"

namespace fenrova {
namespace {

using text_output = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

// Each UTF-16 unit gives exactly one character and one attribute, so the two records stay equally
// long; a unit of 0x80 or more becomes '?'.
EFIAPI EFI_STATUS output_string(text_output *, const char16_t *text) {
    MAY_FAIL("OutputString");
    fake_console &console = fw().console;
    for (; *text; text++) {
        console.output += *text < 0x80 ? static_cast<char>(*text) : '?';
        console.attributes.push_back(console.mode.Attribute);
        // A carriage return goes to column 0, a line feed keeps the column and any other unit adds
        // one: after "ab\r\n" the column has gone through 1, 2, 0 and 0. The row is left alone.
        console.mode.CursorColumn = *text == u'\r' ? 0 : console.mode.CursorColumn + (*text != u'\n');
    }
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_attribute(text_output *, size_t attribute) {
    MAY_FAIL("SetAttribute");
    fw().console.mode.Attribute = static_cast<int32_t>(attribute);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_cursor_position(text_output *, size_t column, size_t row) {
    fw().console.mode.CursorColumn = static_cast<int32_t>(column);
    fw().console.mode.CursorRow = static_cast<int32_t>(row);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS enable_cursor(text_output *, BOOLEAN visible) {
    MAY_FAIL("EnableCursor");
    fw().console.mode.CursorVisible = visible;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS clear_screen(text_output *) {
    // The recorded output and the cursor stay as they were, so text from before the clearing can
    // still be read by take_log().
    return fw().enter("ClearScreen");
}

EFIAPI EFI_STATUS reset(text_output *, BOOLEAN) {
    return fw().enter("Reset");
}

// 80 by 25, 80 by 50, and from then on a grid that fills a very large screen.
EFIAPI EFI_STATUS query_mode(text_output *, size_t mode, size_t *columns, size_t *rows) {
    // A mode number past MaxMode is answered too; refusing is left to set_mode.
    MAY_FAIL("QueryMode");
    *columns = mode < 2 ? 80 : 480;
    *rows = mode < 2 ? 25 * (mode + 1) : 113;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_mode(text_output *, size_t mode) {
    fake_console &console = fw().console;
    // Noted before the check, so refused requests are listed as well.
    console.modes_asked.push_back(mode);
    if (mode >= static_cast<size_t>(console.mode.MaxMode) || console.refused_modes.count(mode))
        return EFI_UNSUPPORTED;
    console.mode.Mode = static_cast<int32_t>(mode);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS get_screen_mode(EFI_CONSOLE_CONTROL_PROTOCOL *, EFI_CONSOLE_CONTROL_SCREEN_MODE *mode,
                                  BOOLEAN *, BOOLEAN *) {
    MAY_FAIL("GetMode");
    *mode = fw().console.screen_mode;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_screen_mode(EFI_CONSOLE_CONTROL_PROTOCOL *, EFI_CONSOLE_CONTROL_SCREEN_MODE mode) {
    MAY_FAIL("SetMode");
    fw().console.screen_mode = mode;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer,
                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, size_t from_x, size_t from_y, size_t to_x,
                      size_t to_y, size_t width, size_t height, size_t) {
    MAY_FAIL("Blt");
    fake_screen &screen = fw().screen;
    bool reading = operation == EfiBltVideoToBltBuffer;
    // Only the screen's side has coordinates: the buffer is taken as tightly packed rows from its
    // first pixel, and a row length for it is not used.
    size_t left = reading ? from_x : to_x, top = reading ? from_y : to_y;
    // An empty rectangle is refused, and so is one that crosses the edge: on 800 columns, left 790
    // with width 10 passes and width 11 does not.
    if (width == 0 || height == 0 || left + width > screen.info.HorizontalResolution ||
        top + height > screen.info.VerticalResolution)
        return EFI_INVALID_PARAMETER;

    // Goes row by row: with a width of 3, i = 4 is the second pixel of the second row. A fill
    // takes buffer[0] throughout.
    for (size_t i = 0; i < width * height; i++) {
        auto &on_screen =
            screen.pixels[(top + i / width) * screen.info.HorizontalResolution + left + i % width];
        if (reading)
            buffer[i] = on_screen;
        else
            on_screen = buffer[operation == EfiBltVideoFill ? 0 : i];
    }
    return EFI_SUCCESS;
}

} // namespace

void firmware::add_screen(uint32_t width, uint32_t height) {
    screen.info = {0, width, height};
    screen.mode = {1, 0, &screen.info};
    screen.protocol = {.Blt = blt, .Mode = &screen.mode};
    // Starts at 0x11 in each colour, so pixels painted black differ from untouched ones. Widening
    // first keeps a large product from wrapping at 32 bits.
    screen.pixels.assign(size_t{width} * height, {0x11, 0x11, 0x11, 0});
    install(&screen.protocol);
}

void attach_console() {
    fake_console &console = fw().console;
    console.protocol = {reset,         output_string, nullptr,      query_mode,
                        set_mode,      set_attribute, clear_screen, set_cursor_position,
                        enable_cursor, &console.mode};
    // Filled in but not installed here, so the program can find it by its GUID only once it has
    // been put on a handle.
    console.control = {get_screen_mode, set_screen_mode};
    fw().system_table.ConOut = &console.protocol;
}

} // namespace fenrova
