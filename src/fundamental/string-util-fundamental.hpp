// String operations that allocate nothing, most as twins for 8-bit and UTF-16 text. A limit `n` counts
// characters, and SIZE_MAX means up to the NUL. Case is folded for ASCII letters only.
#pragma once

#include "fundamental/bytes.hpp"

namespace fenrova {

inline constexpr char LOWER_HEX_DIGITS[] = "0123456789abcdef";

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Null counts as empty.
constexpr bool is_empty16(const char16_t *s) {
    return !s || !*s;
}

size_t strnlen8(const char *s, size_t n = SIZE_MAX);
size_t strnlen16(const char16_t *s, size_t n = SIZE_MAX);

// The bytes of a string, its NUL included.
iovec string_bytes8(const char *s);
iovec string_bytes16(const char16_t *s);

// In place. Null gives null.
char *strtolower8(char *s);
char16_t *strtolower16(char16_t *s);

// -1, 0 or 1. Null sorts before everything else, even with `n` 0. 8-bit characters compare as signed.
int strncmp8(const char *a, const char *b, size_t n = SIZE_MAX);
int strncmp16(const char16_t *a, const char16_t *b, size_t n = SIZE_MAX);
int strncasecmp8(const char *a, const char *b, size_t n = SIZE_MAX);
int strncasecmp16(const char16_t *a, const char16_t *b, size_t n = SIZE_MAX);
int memcmp(const void *a, const void *b, size_t n);

// A null `src` makes `dest` empty.
char *strcpy8(char *dest, const char *src);
char16_t *strcpy16(char16_t *dest, const char16_t *src);

// Null when not found or given null. A string's NUL can be found.
const char *strchr8(const char *s, char c);
const char16_t *strchr16(const char16_t *s, char16_t c);
const void *memchr(const void *p, int c, size_t n);

// Decimal digits alone, which must end the text unless the tail is asked for. Stores nothing on false.
[[nodiscard]] bool parse_number8(const char *s, uint64_t *ret_u, const char **ret_tail);
[[nodiscard]] bool parse_number16(const char16_t *s, uint64_t *ret_u, const char16_t **ret_tail);

// What follows the prefix, or null. Only the 8-bit form takes a null `s`.
const char *startswith8(const char *s, const char *prefix);
const char16_t *startswith(const char16_t *s, const char16_t *prefix);
const char16_t *startswith_no_case(const char16_t *s, const char16_t *prefix);

// Where the suffix starts, or null.
const char16_t *endswith(const char16_t *s, const char16_t *suffix);
const char16_t *endswith_no_case(const char16_t *s, const char16_t *suffix);

// How many leading units are in `good`, or are not in `bad`.
size_t strspn16(const char16_t *p, const char16_t *good);
size_t strcspn16(const char16_t *p, const char16_t *bad);

} // namespace fenrova
