#include "boot/efi-string/convert.hpp"

#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr size_t UTF8_SEQUENCE_MAX = 6;
constexpr uint32_t SURROGATE_FIRST = 0xD800, SURROGATE_LAST = 0xDFFF;
constexpr uint32_t NO_CHARACTER = UINT32_MAX;

template <typename Char>
pool_ptr<Char> duplicate(const Char *s, size_t length) {
    if (!s)
        return nullptr;

    auto copy = xnew<Char>(length + 1);
    memcpy(copy.get(), s, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

// A byte that can start no sequence counts as one of its own.
size_t utf8_sequence_length(uint8_t lead) {
    size_t high_bits = 0;
    while (lead & (0x80 >> high_bits))
        high_bits++;
    return high_bits >= 2 && high_bits <= UTF8_SEQUENCE_MAX ? high_bits : 1;
}

// Overlong forms are accepted. The decoded text is measured, so even its oddities must not change.
uint32_t utf8_decode(const uint8_t *sequence, size_t length) {
    if (length == 1)
        return sequence[0] <= ASCII_MAX ? sequence[0] : NO_CHARACTER;

    uint32_t value = sequence[0] & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((sequence[i] & 0xC0) != 0x80)
            return NO_CHARACTER;
        value = value << 6 | (sequence[i] & 0x3F);
    }
    return value;
}

} // namespace

pool_ptr<char> xstrndup8(const char *s, size_t n) {
    return duplicate(s, strnlen8(s, n));
}

pool_ptr<char16_t> xstrndup16(const char16_t *s, size_t n) {
    return duplicate(s, strnlen16(s, n));
}

pool_ptr<char16_t> xstrn8_to_16(const char *str8, size_t n) {
    ASSERT(str8 || n == 0);

    if (n == SIZE_MAX)
        n = strnlen8(str8);

    const auto *bytes = reinterpret_cast<const uint8_t *>(str8);
    auto text = xnew<char16_t>(n + 1);
    size_t n_units = 0;
    for (size_t i = 0; i < n && bytes[i] != 0;) {
        size_t length = utf8_sequence_length(bytes[i]);
        if (length > n - i)
            break;

        uint32_t value = utf8_decode(bytes + i, length);
        if (value < SURROGATE_FIRST || (value > SURROGATE_LAST && value <= UINT16_MAX))
            text[n_units++] = static_cast<char16_t>(value);
        i += length;
    }
    text[n_units] = u'\0';
    return text;
}

pool_ptr<char> xstrn16_to_ascii(const char16_t *str16, size_t n) {
    ASSERT(str16 || n == 0);

    size_t length = strnlen16(str16, n);
    auto text = xnew<char>(length + 1);
    for (size_t i = 0; i < length; i++) {
        if (str16[i] > ASCII_MAX)
            return nullptr;
        text[i] = static_cast<char>(str16[i]);
    }
    text[length] = '\0';
    return text;
}

pool_ptr<char16_t> hexdump(const void *data, size_t size) {
    ASSERT(data || size == 0);

    const auto *bytes = static_cast<const uint8_t *>(data);
    auto text = xnew<char16_t>(2 * size + 1);
    for (size_t i = 0; i < size; i++) {
        text[2 * i] = LOWER_HEX_DIGITS[bytes[i] >> 4];
        text[2 * i + 1] = LOWER_HEX_DIGITS[bytes[i] & 0xF];
    }
    text[2 * size] = u'\0';
    return text;
}

} // namespace fenrova
