#include "fundamental/string-util-fundamental.hpp"

#include "fundamental/arithmetic.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

static_assert(static_cast<char>(0x80) < 0, "8-bit text is ordered by signed characters");

enum class letter_case {
    KEEP,
    FOLD,
};

template <typename Char>
Char to_lower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
size_t length(const Char *s, size_t n) {
    size_t i = 0;
    while (s && i < n && s[i])
        i++;
    return i;
}

template <typename Char>
Char *lower_all(Char *s) {
    for (Char *c = s; c && *c; c++)
        *c = to_lower(*c);
    return s;
}

template <typename Char>
int compare(const Char *a, const Char *b, size_t n, letter_case cases) {
    if (!a || !b)
        return order(a != nullptr, b != nullptr);

    for (size_t i = 0; i < n; i++) {
        Char x = cases == letter_case::FOLD ? to_lower(a[i]) : a[i];
        Char y = cases == letter_case::FOLD ? to_lower(b[i]) : b[i];
        if (x != y || !x)
            return order(x, y);
    }
    return 0;
}

template <typename Char>
Char *copy(Char *dest, const Char *src) {
    ASSERT(dest);

    size_t n = length(src, SIZE_MAX);
    copy_bytes(dest, src, n * sizeof(Char));
    dest[n] = 0;
    return dest;
}

template <typename Char>
const Char *find(const Char *s, Char c) {
    if (!s)
        return nullptr;

    while (*s && *s != c)
        s++;
    return *s == c ? s : nullptr;
}

template <typename Char>
bool parse_number(const Char *s, uint64_t *ret_u, const Char **ret_tail) {
    ASSERT(ret_u);

    if (!s || !is_digit(*s))
        return false;

    size_t value = 0;
    for (; is_digit(*s); s++)
        if (!checked_multiply(&value, 10) || !checked_add(&value, *s - '0'))
            return false;

    if (ret_tail)
        *ret_tail = s;
    else if (*s)
        return false;

    *ret_u = value;
    return true;
}

template <typename Char>
const Char *after_prefix(const Char *s, const Char *prefix, letter_case cases) {
    ASSERT(prefix);

    size_t n = length(prefix, SIZE_MAX);
    return compare(s, prefix, n, cases) == 0 ? s + n : nullptr;
}

const char16_t *at_suffix(const char16_t *s, const char16_t *suffix, letter_case cases) {
    ASSERT(s);
    ASSERT(suffix);

    size_t n = strnlen16(s), n_suffix = strnlen16(suffix);
    if (n_suffix > n)
        return nullptr;

    const char16_t *tail = s + (n - n_suffix);
    return compare(tail, suffix, SIZE_MAX, cases) == 0 ? tail : nullptr;
}

size_t span(const char16_t *s, const char16_t *set, bool members) {
    size_t n = 0;
    while (s[n] && (find(set, s[n]) != nullptr) == members)
        n++;
    return n;
}

} // namespace

size_t strnlen8(const char *s, size_t n) {
    return length(s, n);
}

size_t strnlen16(const char16_t *s, size_t n) {
    return length(s, n);
}

iovec string_bytes8(const char *s) {
    return {s, strnlen8(s) + 1};
}

iovec string_bytes16(const char16_t *s) {
    return {s, (strnlen16(s) + 1) * sizeof(char16_t)};
}

char *strtolower8(char *s) {
    return lower_all(s);
}

char16_t *strtolower16(char16_t *s) {
    return lower_all(s);
}

int strncmp8(const char *a, const char *b, size_t n) {
    return compare(a, b, n, letter_case::KEEP);
}

int strncmp16(const char16_t *a, const char16_t *b, size_t n) {
    return compare(a, b, n, letter_case::KEEP);
}

int strncasecmp8(const char *a, const char *b, size_t n) {
    return compare(a, b, n, letter_case::FOLD);
}

int strncasecmp16(const char16_t *a, const char16_t *b, size_t n) {
    return compare(a, b, n, letter_case::FOLD);
}

int memcmp(const void *a, const void *b, size_t n) {
    if (!a || !b)
        return order(a != nullptr, b != nullptr);

    const auto *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
    for (size_t i = 0; i < n; i++)
        if (x[i] != y[i])
            return order(x[i], y[i]);
    return 0;
}

char *strcpy8(char *dest, const char *src) {
    return copy(dest, src);
}

char16_t *strcpy16(char16_t *dest, const char16_t *src) {
    return copy(dest, src);
}

const char *strchr8(const char *s, char c) {
    return find(s, c);
}

const char16_t *strchr16(const char16_t *s, char16_t c) {
    return find(s, c);
}

const void *memchr(const void *p, int c, size_t n) {
    const auto *bytes = static_cast<const uint8_t *>(p);
    for (size_t i = 0; bytes && i < n; i++)
        if (bytes[i] == static_cast<uint8_t>(c))
            return bytes + i;
    return nullptr;
}

bool parse_number8(const char *s, uint64_t *ret_u, const char **ret_tail) {
    return parse_number(s, ret_u, ret_tail);
}

bool parse_number16(const char16_t *s, uint64_t *ret_u, const char16_t **ret_tail) {
    return parse_number(s, ret_u, ret_tail);
}

const char *startswith8(const char *s, const char *prefix) {
    return after_prefix(s, prefix, letter_case::KEEP);
}

const char16_t *startswith(const char16_t *s, const char16_t *prefix) {
    ASSERT(s);
    return after_prefix(s, prefix, letter_case::KEEP);
}

const char16_t *startswith_no_case(const char16_t *s, const char16_t *prefix) {
    ASSERT(s);
    return after_prefix(s, prefix, letter_case::FOLD);
}

const char16_t *endswith(const char16_t *s, const char16_t *suffix) {
    return at_suffix(s, suffix, letter_case::KEEP);
}

const char16_t *endswith_no_case(const char16_t *s, const char16_t *suffix) {
    return at_suffix(s, suffix, letter_case::FOLD);
}

size_t strspn16(const char16_t *p, const char16_t *good) {
    ASSERT(p);
    ASSERT(good);
    return span(p, good, true);
}

size_t strcspn16(const char16_t *p, const char16_t *bad) {
    ASSERT(p);
    ASSERT(bad);
    return span(p, bad, false);
}

} // namespace fenrova
