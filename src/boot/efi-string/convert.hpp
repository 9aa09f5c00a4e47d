// String operations that make a new pool string. A limit `n` counts the characters of the input.
#pragma once

#include "boot/util/memory.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {

constexpr char16_t ASCII_MAX = 0x7F;

// Null gives null.
pool_ptr<char> xstrndup8(const char *s, size_t n = SIZE_MAX);
pool_ptr<char16_t> xstrndup16(const char16_t *s, size_t n = SIZE_MAX);

// Decodes UTF-8. Broken sequences, and characters that do not fit one unit, are dropped.
pool_ptr<char16_t> xstrn8_to_16(const char *str8, size_t n = SIZE_MAX);

// Null when the text is not ASCII.
pool_ptr<char> xstrn16_to_ascii(const char16_t *str16, size_t n = SIZE_MAX);

// Two lower-case digits a byte.
pool_ptr<char16_t> hexdump(const void *data, size_t size);

} // namespace fenrova
