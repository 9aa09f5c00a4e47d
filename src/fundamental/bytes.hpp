// The one way to read outside bytes: a buffer that knows its length, records that are handed out only when
// they lie inside it, and fields that know their byte order.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fenrova {

// A view. It owns nothing.
struct iovec {
    const void *start = nullptr;
    size_t length = 0;
};

constexpr bool iovec_is_set(const iovec *buffer) {
    return buffer && buffer->start && buffer->length > 0;
}

constexpr bool iovec_is_valid(const iovec *buffer) {
    return !buffer || buffer->start || buffer->length == 0;
}

constexpr bool lies_inside(iovec buffer, size_t offset, size_t length) {
    return buffer.start && offset <= buffer.length && length <= buffer.length - offset;
}

// A view with a null start unless the whole range is inside.
inline iovec slice(iovec buffer, size_t offset, size_t length) {
    if (!lies_inside(buffer, offset, length))
        return {};
    return {static_cast<const uint8_t *>(buffer.start) + offset, length};
}

inline iovec slice_from(iovec buffer, size_t offset) {
    return offset <= buffer.length ? slice(buffer, offset, buffer.length - offset) : iovec{};
}

// Null unless `count` whole records are inside.
template <typename Record>
const Record *record_at(iovec buffer, size_t offset, uint32_t count = 1) {
    static_assert(alignof(Record) == 1, "outside bytes may lie at any address");
    return static_cast<const Record *>(slice(buffer, offset, count * sizeof(Record)).start);
}

// Null unless the string and its NUL are inside.
inline const char *string_at(iovec buffer, size_t offset) {
    iovec rest = slice_from(buffer, offset);
    const auto *text = static_cast<const char *>(rest.start);
    for (size_t i = 0; i < rest.length; i++)
        if (text[i] == '\0')
            return text;
    return nullptr;
}

inline uintptr_t address_of(const void *pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// Boot services run with memory mapped one to one.
inline uint8_t *pointer_to(uint64_t address) {
    return reinterpret_cast<uint8_t *>(address); // NOLINT(performance-no-int-to-ptr)
}

enum class byte_order {
    LITTLE,
    BIG,
};

// An unsigned integer as a file or table stores it. It converts to and from the native one.
template <typename T, byte_order ORDER>
struct stored_integer {
    stored_integer() = default;
    constexpr stored_integer(T value) : stored(reordered(value)) {}
    constexpr operator T() const { return reordered(stored); }

private:
    static constexpr T reordered(T value) {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        if constexpr (ORDER == byte_order::BIG)
            return static_cast<T>(__builtin_bswap64(value) >> (64 - 8 * sizeof(T)));
        return value;
    }

    T stored;
} __attribute__((packed));

using le16 = stored_integer<uint16_t, byte_order::LITTLE>;
using le32 = stored_integer<uint32_t, byte_order::LITTLE>;
using le64 = stored_integer<uint64_t, byte_order::LITTLE>;
using be16 = stored_integer<uint16_t, byte_order::BIG>;
using be32 = stored_integer<uint32_t, byte_order::BIG>;
using be64 = stored_integer<uint64_t, byte_order::BIG>;

// For code that must not call the firmware. Copies upwards, so `dest` may overlap the start of `source`.
inline void copy_bytes(void *dest, const void *source, size_t size) {
    for (size_t i = 0; i < size; i++)
        // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): it loses track of an integer's bytes
        static_cast<uint8_t *>(dest)[i] = static_cast<const uint8_t *>(source)[i];
}

// Zeroes a secret. The stores are volatile, so they happen even when the memory is about to die.
inline void wipe(void *secret, size_t size) {
    for (size_t i = 0; i < size; i++)
        static_cast<volatile uint8_t *>(secret)[i] = 0;
}

} // namespace fenrova
