// Pool memory comes from the sanitizer's heap. Pages are mapped, since kernels must run in them.

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "firmware/services.hpp"

namespace fenrova {
namespace {

// Fresh memory is never zero, so that whatever is left uninitialised shows.
constexpr uint8_t FILLER = 0xAF;
// The mapping starts here with its guard page, so the first usable byte is at 0x11000.
constexpr uint64_t LOW_MEMORY_START = 0x10000;

// Books a block that has already been obtained, counting the requested bytes without guard pages.
// An address freed earlier can be handed out again, hence its removal from `freed`.
uint8_t *account(std::map<uint8_t *, fake_memory::block> *blocks, void *start, size_t size,
                 EFI_MEMORY_TYPE type) {
    fake_memory &memory = fw().memory;
    memory.in_use += size;
    memory.peak = std::max(memory.peak, memory.in_use);
    memory.freed.erase(start);
    (*blocks)[static_cast<uint8_t *>(start)] = {size, type};
    return static_cast<uint8_t *>(std::memset(start, FILLER, size));
}

// Takes `start` by value, because callers pass the key of the very entry that is erased here. The
// size has to be read before that.
void forget(std::map<uint8_t *, fake_memory::block> *blocks, uint8_t *start) {
    fw().memory.in_use -= blocks->at(start).size;
    fw().memory.freed.insert(start);
    blocks->erase(start);
}

// `take_pool` and `take_pages` do not ask here, so `in_use` can exceed the limit. The `min` keeps
// the subtraction from wrapping: with a limit of 100 and 120 in use, 0 bytes are left.
bool has_room(size_t size) {
    return size <= fw().memory.limit - std::min(fw().memory.in_use, fw().memory.limit);
}

EFIAPI EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, size_t size, void **block) {
    MAY_FAIL("AllocatePool");
    if (!has_room(size))
        return EFI_OUT_OF_RESOURCES;
    *block = take_pool(size, type);
    return EFI_SUCCESS;
}

// A release that is told to fail still releases: what is left over is then always the program's doing.
EFIAPI EFI_STATUS free_pool(void *block) {
    fake_memory &memory = fw().memory;
    auto found = memory.pool.find(static_cast<uint8_t *>(block));
    if (found == memory.pool.end()) {
        fw().misuses.emplace_back("FreePool of what is not allocated");
        return EFI_INVALID_PARAMETER;
    }

    // The hook runs while the block still has its contents. After `forget`, `found` is no longer
    // valid.
    if (memory.on_free)
        memory.on_free({static_cast<char *>(block), found->second.size});
    forget(&memory.pool, found->first);
    std::free(block);
    return fw().enter("FreePool");
}

EFIAPI EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, size_t n_pages,
                                 EFI_PHYSICAL_ADDRESS *address) {
    MAY_FAIL("AllocatePages");
    // The quotient is tested before the product is formed, which could wrap: 2^52 pages of 4096
    // bytes would come out as 0 bytes and seem to fit.
    if (n_pages == 0 || n_pages > SIZE_MAX / EFI_PAGE_SIZE || !has_room(n_pages * EFI_PAGE_SIZE))
        return EFI_OUT_OF_RESOURCES;
    *address = address_of(
        take_pages(n_pages * EFI_PAGE_SIZE, type, how == AllocateMaxAddress ? *address : UINT64_MAX));
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS address, size_t n_pages) {
    // Start and page count must both match one allocation, so giving back just a part of it counts
    // as misuse.
    auto found = fw().memory.pages.find(pointer_to(address));
    if (found == fw().memory.pages.end() || found->second.size != n_pages * EFI_PAGE_SIZE) {
        fw().misuses.emplace_back("FreePages of what is not allocated");
        return EFI_NOT_FOUND;
    }

    give_back_pages(found->first);
    return fw().enter("FreePages");
}

EFIAPI void copy_mem(void *dest, const void *source, size_t size) {
    std::memmove(dest, source, size);
}

EFIAPI void set_mem(void *dest, size_t size, uint8_t value) {
    std::memset(dest, value, size);
}

} // namespace

uint8_t *take_pool(size_t size, EFI_MEMORY_TYPE type) {
    return account(&fw().memory.pool, std::malloc(size), size, type);
}

// With a page on either side that faults. Pages that may lie anywhere lie above 4 GiB.
uint8_t *take_pages(size_t size, EFI_MEMORY_TYPE type, uint64_t highest_address) {
    // A bound below UINT32_MAX gets the fixed low address, UINT32_MAX itself gets MAP_32BIT, and a
    // higher one leaves the choice to the system. MAP_FIXED_NOREPLACE refuses an occupied range,
    // so two low blocks cannot be held at once.
    bool is_low = highest_address < UINT32_MAX;
    int where = is_low ? MAP_FIXED_NOREPLACE : highest_address == UINT32_MAX ? MAP_32BIT : 0;
    void *mapping = mmap(is_low ? pointer_to(LOW_MEMORY_START) : nullptr, size + 2 * EFI_PAGE_SIZE, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | where, -1, 0);
    if (mapping == MAP_FAILED)
        std::abort();

    uint8_t *pages = static_cast<uint8_t *>(mapping) + EFI_PAGE_SIZE;
    // The mapping starts out inaccessible and only its middle is opened: of five pages mapped for
    // three, the first and last keep faulting. Code runs only from EfiLoaderCode, so a jump into
    // pages of another type faults as well.
    mprotect(pages, size, PROT_READ | PROT_WRITE | (type == EfiLoaderCode ? PROT_EXEC : 0));
    return account(&fw().memory.pages, pages, size, type);
}

void give_back_pages(uint8_t *pages) {
    // The size comes from the record, so unmapping has to precede `forget`.
    munmap(pages - EFI_PAGE_SIZE, fw().memory.pages.at(pages).size + 2 * EFI_PAGE_SIZE);
    forget(&fw().memory.pages, pages);
}

void release_all_memory() {
    for (const auto &[start, block] : fw().memory.pool)
        std::free(start);
    // Each call erases its entry from the map, which would invalidate the iterator of a plain
    // loop. The pool's entries above stay in their map although their memory is gone.
    while (!fw().memory.pages.empty())
        give_back_pages(fw().memory.pages.begin()->first);
}

void attach_memory() {
    EFI_BOOT_SERVICES &services = fw().boot_services;
    services.AllocatePool = allocate_pool;
    services.FreePool = free_pool;
    services.AllocatePages = allocate_pages;
    services.FreePages = free_pages;
    services.CopyMem = copy_mem;
    services.SetMem = set_mem;
}

} // namespace fenrova
