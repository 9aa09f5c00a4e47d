// Bytes, as the tests write them down. Nothing here uses the program's own record types.
#pragma once

#include <string>

#include "efi/base.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

using bytes = std::string;
using namespace std::string_literals;

inline bytes bytes_at(const void *start, size_t length) {
    return start ? bytes(static_cast<const char *>(start), length) : bytes();
}

inline bytes bytes_at(iovec view) {
    return bytes_at(view.start, view.length);
}

template <typename T>
bytes bytes_of(const T &value) {
    return bytes_at(&value, sizeof(value));
}

// Copies the first bytes of the value's own storage, so the host must be little-endian and width
// at most 8: le(0x1234, 2) gives 34 12.
inline bytes le(uint64_t value, size_t width) {
    return bytes_at(&value, width);
}

inline bytes be(uint64_t value, size_t width) {
    bytes little = le(value, width);
    return {little.rbegin(), little.rend()};
}

// Bytes that are not copied stay zero, so data that ends early reads as a smaller number. An
// offset past the end throws, and width must not exceed 8.
inline uint64_t le_at(const bytes &data, size_t offset, size_t width) {
    uint64_t value = 0;
    data.copy(reinterpret_cast<char *>(&value), width, offset);
    return value;
}

// With its NUL.
inline bytes utf16(const std::u16string &text) {
    return bytes_at(text.c_str(), (text.size() + 1) * 2);
}

inline bytes zeros(size_t count) {
    return bytes(count, '\0');
}

// Rounds up with NULs to a whole number of units: 5 bytes with unit 4 become 8, while 8 stay 8 and
// none stay none.
inline bytes padded(bytes data, size_t unit) {
    data.resize((data.size() + unit - 1) / unit * unit);
    return data;
}

// Overwrites in place, but a value that runs past the end makes the result longer.
inline bytes patched(bytes data, size_t offset, const bytes &value) {
    return data.replace(offset, value.size(), value);
}

inline bytes from_hex(const std::string &digits) {
    bytes data;
    for (size_t i = 0; i < digits.size(); i += 2)
        data += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return data;
}

inline const bytes END_NODE = from_hex("7fff0400");

// The length field counts its own four-byte header: 6 bytes of data give 10.
inline bytes path_node(uint8_t type, uint8_t subtype, const bytes &data = "") {
    return le(type, 1) + le(subtype, 1) + le(4 + data.size(), 2) + data;
}

inline bytes file_node(const std::u16string &name) {
    return path_node(4, 4, utf16(name));
}

// Without the End node.
inline bytes path_nodes(const void *path) {
    bytes nodes;
    for (const auto *node = static_cast<const char *>(path); bytes(node, 2) != "\x7f\xff";) {
        size_t length = le_at(bytes(node, 4), 2, 2);
        // A length shorter than the header cannot lead to the next node, and with 0 the loop would
        // never end.
        if (length < 4)
            break;
        nodes.append(node, length);
        node += length;
    }
    return nodes;
}

inline uint32_t crc32(const bytes &data) {
    // Starting from all ones and inverting at the end makes the checksum of no data 0.
    uint32_t crc = UINT32_MAX;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

} // namespace fenrova
