// Arithmetic on sizes. The checked forms work in place and return false, leaving garbage, on overflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fenrova {

static_assert(sizeof(size_t) == sizeof(uint64_t), "sums and products of two 32-bit fields must fit a size");

template <typename T>
constexpr T min(T a, T b) {
    return a < b ? a : b;
}

template <typename T>
constexpr T max(T a, T b) {
    return a > b ? a : b;
}

// -1, 0 or 1.
template <typename T>
constexpr int order(T a, T b) {
    return (a > b) - (a < b);
}

template <typename T, size_t N>
constexpr size_t count_of(const T (&)[N]) {
    return N;
}

constexpr size_t divide_round_up(size_t value, size_t unit) {
    return value / unit + (value % unit != 0);
}

// The distance from `value` to the next multiple of `unit`.
constexpr size_t padding_to(size_t value, size_t unit) {
    return (unit - value % unit) % unit;
}

[[nodiscard]] constexpr bool checked_add(size_t *value, size_t addend) {
    return !__builtin_add_overflow(*value, addend, value);
}

[[nodiscard]] constexpr bool checked_multiply(size_t *value, size_t factor) {
    return !__builtin_mul_overflow(*value, factor, value);
}

[[nodiscard]] constexpr bool checked_round_up(size_t *value, size_t unit) {
    return checked_add(value, padding_to(*value, unit));
}

} // namespace fenrova
