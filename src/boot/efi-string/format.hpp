// Formatted UTF-16 text, on the console or in a new pool string.
//
// The dialect is printf's d, i, u, x, X, c, s, p and %, with flags, width and precision. "%ls" takes UTF-16,
// "l" and "z" make a number 64 bits wide, and "%m" prints the status that is passed beside the format. A line
// feed in the format becomes CR LF. Anything else halts, and so does an argument of the wrong kind.
#pragma once

#include "boot/util/memory.hpp"

namespace fenrova {

// Typed, because the two builds disagree on the width of `long`, and a va_list would hide it.
struct format_argument {
    enum : uint8_t {
        NUMBER,
        TEXT8,
        TEXT16,
        POINTER,
    } kind;
    uint64_t value;

    format_argument() = default;
    format_argument(const char *text) : kind(TEXT8), value(address_of(text)) {}
    format_argument(const char16_t *text) : kind(TEXT16), value(address_of(text)) {}
    format_argument(const void *pointer) : kind(POINTER), value(address_of(pointer)) {}

    template <typename Number, typename = decltype(Number{} % 2)>
    format_argument(Number number) : kind(NUMBER), value(static_cast<uint64_t>(number)) {}
};

struct format_arguments {
    const format_argument *next;
    size_t left;
};

template <size_t N>
struct argument_pack {
    format_argument items[max<size_t>(N, 1)];

    format_arguments list() const { return {items, N}; }
};

template <typename... Args>
argument_pack<sizeof...(Args)> pack_arguments(Args... args) {
    return {{args...}};
}

// Returns the text, or prints it and returns null.
pool_ptr<char16_t> printf_internal(EFI_STATUS status, const char *format, format_arguments args,
                                   bool return_text);

void vprint_with_status(EFI_STATUS status, const char *format, format_arguments args);
pool_ptr<char16_t> vformat_with_status(EFI_STATUS status, const char *format, format_arguments args);

template <typename... Args>
void print_with_status(EFI_STATUS status, const char *format, Args... args) {
    vprint_with_status(status, format, pack_arguments(args...).list());
}

template <typename... Args>
pool_ptr<char16_t> format_with_status(EFI_STATUS status, const char *format, Args... args) {
    return vformat_with_status(status, format, pack_arguments(args...).list());
}

} // namespace fenrova
