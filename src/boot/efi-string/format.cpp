#include "boot/efi-string/format.hpp"

#include "boot/efi-string/status-text.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr size_t NO_PRECISION = SIZE_MAX;

struct printf_context {
    char16_t inline_buf[128] = {};
    pool_ptr<char16_t> heap_buf;
    char16_t *out = inline_buf;
    size_t n_buf = count_of(inline_buf);
    size_t n = 0; // always below `n_buf`, so that the NUL fits
    EFI_STATUS log_status;
    const char *format_pos;
    format_arguments args;
};

struct format_specifier {
    size_t width = 0;
    size_t precision = NO_PRECISION; // for text: how many characters to copy
    bool zero_pad = false;
    bool left_justify = false;
    bool alt_form = false;
    bool is_long = false;
    bool is_long_long = false;
    bool precision_given = false;
    const char *str = nullptr;
    const char16_t *wstr = nullptr;
    bool signed_conv = false;
    bool lower_digits = false;
    int8_t base = 0;
    char sign_char = '\0';
};

void grow_buf(printf_context *ctx, size_t need) {
    ASSERT_AS(checked_add(&need, ctx->n), "INC_SAFE(&need, ctx->n)");
    if (need < ctx->n_buf)
        return;

    pool_ptr<char16_t> grown(static_cast<char16_t *>(xmalloc_multiply(need, 2 * sizeof(char16_t))));
    memcpy(grown.get(), ctx->out, ctx->n * sizeof(char16_t));
    ctx->heap_buf = move(grown);
    ctx->out = ctx->heap_buf.get();
    ctx->n_buf = 2 * need;
}

// Bytes above 0x7F widen with their sign, to 0xFF80 and up.
void put(printf_context *ctx, int c, size_t times = 1) {
    for (; times > 0; times--)
        ctx->out[ctx->n++] = static_cast<char16_t>(c);
}

void push_str(printf_context *ctx, const format_specifier *sp) {
    ASSERT(sp->str || sp->wstr);

    size_t field = max(sp->width, sp->precision), fill = field - sp->precision;
    grow_buf(ctx, field);

    put(ctx, ' ', sp->left_justify ? 0 : fill);
    for (size_t i = 0; i < sp->precision; i++)
        put(ctx, sp->wstr ? sp->wstr[i] : sp->str[i]);
    put(ctx, ' ', sp->left_justify ? fill : 0);

    ASSERT(ctx->n < ctx->n_buf);
}

void push_num(printf_context *ctx, format_specifier *sp, uint64_t value) {
    ASSERT_AS(sp->base == 10 || sp->base == 16, "IN_SET(sp->base, 10, 16)");

    if (value == 0 && sp->precision == 0)
        return;
    if (sp->signed_conv && static_cast<int64_t>(value) < 0) {
        sp->sign_char = '-';
        value = -value;
    }

    const char *alphabet = sp->lower_digits ? LOWER_HEX_DIGITS : "0123456789ABCDEF";
    char digits[32];
    size_t n_digits = 0;
    do {
        digits[n_digits++] = alphabet[value % sp->base];
        value /= sp->base;
    } while (value != 0);

    size_t prefix = (sp->sign_char ? 1 : 0) + (sp->alt_form ? 2 : 0);
    size_t length = prefix + max(n_digits, sp->precision);
    size_t field = max(length, sp->width);
    size_t blanks = sp->zero_pad ? 0 : field - length;
    grow_buf(ctx, field);

    put(ctx, ' ', sp->left_justify ? 0 : blanks);
    if (sp->sign_char)
        put(ctx, sp->sign_char);
    if (sp->alt_form) {
        put(ctx, '0');
        put(ctx, sp->lower_digits ? 'x' : 'X');
    }
    put(ctx, '0', field - blanks - prefix - n_digits);
    while (n_digits > 0)
        put(ctx, digits[--n_digits]);
    put(ctx, ' ', sp->left_justify ? blanks : 0);

    ASSERT(ctx->n < ctx->n_buf);
}

uint64_t take_argument(printf_context *ctx, decltype(format_argument::kind) kind) {
    format_arguments *args = &ctx->args;
    ASSERT(args->left > 0 && args->next->kind == kind);

    args->left--;
    return args->next++->value;
}

void push_text(printf_context *ctx, format_specifier sp, const char *text, size_t limit = SIZE_MAX) {
    sp.str = text;
    sp.precision = strnlen8(text, limit);
    push_str(ctx, &sp);
}

void push_units(printf_context *ctx, format_specifier sp, const char16_t *units, size_t count) {
    sp.wstr = units;
    sp.precision = count;
    push_str(ctx, &sp);
}

void push_address(printf_context *ctx, format_specifier sp, uint64_t address) {
    sp.alt_form = sp.lower_digits = true;
    sp.base = 16;
    sp.precision = 0;
    push_num(ctx, &sp, address);
}

void convert_integer(printf_context *ctx, format_specifier sp, char conversion) {
    sp.signed_conv = conversion == 'd' || conversion == 'i';
    sp.lower_digits = conversion == 'x';
    sp.base = conversion == 'x' || conversion == 'X' ? 16 : 10;
    if (sp.precision == NO_PRECISION)
        sp.precision = 1;

    uint64_t value = take_argument(ctx, format_argument::NUMBER);
    if (!sp.is_long && !sp.is_long_long)
        value = sp.signed_conv ? static_cast<uint64_t>(static_cast<int32_t>(value))
                               : static_cast<uint32_t>(value);
    push_num(ctx, &sp, value);
}

void convert_string(printf_context *ctx, const format_specifier &sp) {
    const void *text =
        pointer_to(take_argument(ctx, sp.is_long ? format_argument::TEXT16 : format_argument::TEXT8));
    if (text && sp.is_long) {
        const auto *units = static_cast<const char16_t *>(text);
        push_units(ctx, sp, units, strnlen16(units, sp.precision));
    } else {
        push_text(ctx, sp, text ? static_cast<const char *>(text) : "(null)", sp.precision);
    }
}

void convert(printf_context *ctx, const format_specifier &sp, char conversion) {
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        return convert_integer(ctx, sp, conversion);
    case 's':
        return convert_string(ctx, sp);
    case 'c': {
        auto unit = static_cast<char16_t>(take_argument(ctx, format_argument::NUMBER));
        return push_units(ctx, sp, &unit, 1);
    }
    case 'p':
        if (uint64_t address = take_argument(ctx, format_argument::POINTER))
            return push_address(ctx, sp, address);
        return push_text(ctx, sp, "(null)");
    case 'm':
        if (const char *text = status_text(ctx->log_status))
            return push_text(ctx, sp, text);
        return push_address(ctx, sp, ctx->log_status);
    case '%':
        return push_text(ctx, sp, "%");
    default:
        ASSERT_NOT_REACHED();
    }
}

void take_written_size(printf_context *ctx, format_specifier *sp) {
    uint64_t size = 0;
    if (!parse_number8(ctx->format_pos, &size, &ctx->format_pos) || size > INT32_MAX)
        ASSERT_NOT_REACHED();

    (sp->precision_given ? sp->precision : sp->width) = size;
}

void take_size_argument(printf_context *ctx, format_specifier *sp) {
    int64_t size = static_cast<int32_t>(take_argument(ctx, format_argument::NUMBER));
    if (!sp->precision_given) {
        sp->left_justify = sp->left_justify || size < 0;
        sp->width = size < 0 ? -size : size;
    } else if (size >= 0) {
        sp->precision = size;
    }
}

// Flags, sizes and modifiers may come in any order and any number of times.
void handle_format_specifier(printf_context *ctx) {
    format_specifier sp;
    for (;;) {
        char c = *ctx->format_pos;
        if (is_digit(c) && (c != '0' || sp.precision_given)) {
            take_written_size(ctx, &sp);
            continue;
        }

        ctx->format_pos++;
        switch (c) {
        case '-':
            sp.left_justify = true;
            break;
        case '0':
            sp.zero_pad = true;
            break;
        case '#':
            sp.alt_form = true;
            break;
        case ' ':
        case '+':
            sp.sign_char = c;
            break;
        case '*':
            take_size_argument(ctx, &sp);
            break;
        case '.':
            sp.precision_given = true;
            break;
        case 'h':
            break;
        case 'l':
            if (*ctx->format_pos == 'l') {
                ctx->format_pos++;
                sp.is_long_long = true;
            } else {
                sp.is_long = true;
            }
            break;
        case 'z':
        case 'j':
        case 't':
            sp.is_long = true;
            sp.is_long_long = false;
            break;
        default:
            return convert(ctx, sp, c);
        }
    }
}

void push_plain_run(printf_context *ctx) {
    const char *start = ctx->format_pos;
    while (!strchr8("\n%", *ctx->format_pos)) // which finds the NUL too
        ctx->format_pos++;
    push_text(ctx, {}, start, static_cast<size_t>(ctx->format_pos - start));
}

} // namespace

pool_ptr<char16_t> printf_internal(EFI_STATUS status, const char *format, format_arguments args,
                                   bool return_text) {
    ASSERT(format);

    printf_context ctx = {.log_status = status, .format_pos = format, .args = args};
    for (push_plain_run(&ctx); *ctx.format_pos; push_plain_run(&ctx)) {
        if (*ctx.format_pos++ == '%')
            handle_format_specifier(&ctx);
        else
            push_text(&ctx, {}, "\r\n");
    }
    ASSERT(ctx.n < ctx.n_buf);
    put(&ctx, '\0');

    if (!return_text) {
        (void) ST->ConOut->OutputString(ST->ConOut, ctx.out);
        return nullptr;
    }
    if (ctx.heap_buf)
        return move(ctx.heap_buf);

    auto text = xnew<char16_t>(ctx.n);
    memcpy(text.get(), ctx.out, ctx.n * sizeof(char16_t));
    return text;
}

void vprint_with_status(EFI_STATUS status, const char *format, format_arguments args) {
    printf_internal(status, format, args, false);
}

pool_ptr<char16_t> vformat_with_status(EFI_STATUS status, const char *format, format_arguments args) {
    return printf_internal(status, format, args, true);
}

} // namespace fenrova
