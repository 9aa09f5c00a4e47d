// Pool memory, whole pages and their owners. Whatever begins with an x halts when memory runs out, and does
// not clear what it returns.
#pragma once

#include "boot/util/owner.hpp"
#include "efi/boot-services.hpp"
#include "fundamental/arithmetic.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {

// Both do nothing when given null. The copy may overlap its source once boot services are known.
void *memcpy(void *dest, const void *src, size_t n);
void *memset(void *p, int c, size_t n);

// Returns the byte after the copy.
uint8_t *append_bytes(uint8_t *dest, iovec bytes);

[[nodiscard]] void *xmalloc(size_t size);
[[nodiscard]] void *xmalloc_multiply(size_t n, size_t size);
void pool_free(const void *p);

template <typename T>
using pool_ptr = owner<T, pool_free>;

template <typename T>
pool_ptr<T> xnew(size_t n = 1) {
    return pool_ptr<T>(static_cast<T *>(xmalloc_multiply(n, sizeof(T))));
}

// For a record with a tail of variable length.
template <typename T>
pool_ptr<T> xnew_sized(size_t size) {
    return pool_ptr<T>(static_cast<T *>(xmalloc(size)));
}

// The pool cannot resize: this moves `n_used` elements to a new block for `n_wanted`, and frees the old one.
template <typename T, auto dispose>
void xgrow(owner<T, dispose> *block, size_t n_used, size_t n_wanted) {
    static_assert(__is_trivially_copyable(T));

    T *grown = xnew<T>(n_wanted).release();
    memcpy(grown, block->get(), n_used * sizeof(T));
    pool_free(block->release());
    block->reset(grown);
}

// Always exactly as large as its elements: our arrays have a handful.
template <typename T>
struct pool_array {
    pool_ptr<T> items;
    size_t count = 0;

    T *begin() const { return items.get(); }
    T *end() const { return items.get() + count; }
};

template <typename T>
void array_append(pool_array<T> *array, const T &item) {
    xgrow(&array->items, array->count, array->count + 1);
    array->items[array->count++] = item;
}

struct pool_buffer {
    pool_ptr<uint8_t> data;
    size_t size = 0;

    iovec view() const { return {data.get(), size}; }
};

// The highest address that a 32-bit field can hold.
constexpr EFI_PHYSICAL_ADDRESS ADDRESS_32_MAX = UINT32_MAX;

constexpr size_t pages_for(size_t size) {
    return divide_round_up(size, EFI_PAGE_SIZE);
}

struct page_allocation {
    EFI_PHYSICAL_ADDRESS addr = 0;
    size_t n_pages = 0;

    page_allocation() = default;
    page_allocation(EFI_PHYSICAL_ADDRESS addr, size_t n_pages) : addr(addr), n_pages(n_pages) {}
    page_allocation(page_allocation &&other) noexcept { *this = move(other); }
    page_allocation &operator=(page_allocation &&other) noexcept;
    ~page_allocation();

    uint8_t *data() const { return pointer_to(addr); }
};

// With AllocateMaxAddress, `addr` is the highest address that will do.
page_allocation xmalloc_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, size_t n_pages,
                              EFI_PHYSICAL_ADDRESS addr);

} // namespace fenrova
