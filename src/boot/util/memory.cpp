#include "boot/util/memory.hpp"

#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

void free_pages(const page_allocation *pages) {
    if (pages->n_pages > 0)
        (void) BS->FreePages(pages->addr, pages->n_pages);
}

} // namespace

// Kernels and initrds pass through here, and the firmware's routines are tuned for its machine.
void *memcpy(void *dest, const void *src, size_t n) {
    if (!dest || !src || n == 0)
        return dest;

    if (BS)
        BS->CopyMem(dest, src, n);
    else
        copy_bytes(dest, src, n);
    return dest;
}

void *memset(void *p, int c, size_t n) {
    if (!p || n == 0)
        return p;

    if (BS)
        BS->SetMem(p, n, static_cast<uint8_t>(c));
    else
        for (size_t i = 0; i < n; i++)
            static_cast<uint8_t *>(p)[i] = static_cast<uint8_t>(c);
    return p;
}

uint8_t *append_bytes(uint8_t *dest, iovec bytes) {
    memcpy(dest, bytes.start, bytes.length);
    return dest + bytes.length;
}

void *xmalloc(size_t size) {
    void *p = nullptr;
    ASSERT(BS->AllocatePool(EfiLoaderData, size, &p) == EFI_SUCCESS);
    return p;
}

void *xmalloc_multiply(size_t n, size_t size) {
    ASSERT_AS(checked_multiply(&size, n), "MUL_ASSIGN_SAFE(&size, n)");
    return xmalloc(size);
}

void pool_free(const void *p) {
    if (p)
        (void) BS->FreePool(const_cast<void *>(p));
}

page_allocation &page_allocation::operator=(page_allocation &&other) noexcept {
    free_pages(this);
    addr = other.addr;
    n_pages = other.n_pages;
    other.n_pages = 0;
    return *this;
}

page_allocation::~page_allocation() {
    free_pages(this);
}

page_allocation xmalloc_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, size_t n_pages,
                              EFI_PHYSICAL_ADDRESS addr) {
    ASSERT(BS->AllocatePages(type, memory_type, n_pages, &addr) == EFI_SUCCESS);
    return {addr, n_pages};
}

} // namespace fenrova
