#include "boot/devicetree/install.hpp"

#include "boot/util/file.hpp"
#include "boot/util/firmware.hpp"
#include "efi/dt-fixup.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr uint64_t DTB_FILE_SIZE_MIN = 28; // the header of the format's first version
constexpr uint64_t DTB_FILE_SIZE_MAX = uint64_t{32} << 20;

// The previous table is recorded together with the pages, or not at all. Were it recorded alone, it could be
// the recorded pages themselves, which a restore would then install and free.
EFI_STATUS begin_install(installed_devicetree *state, size_t size) {
    if (auto status = devicetree_allocate(state, size); status != EFI_SUCCESS)
        return status;

    state->previous_table = configuration_table_lookup(&EFI_DTB_TABLE_GUID);
    return EFI_SUCCESS;
}

EFI_STATUS finish_install(installed_devicetree *state, size_t length) {
    if (auto status = devicetree_fixup(state, length); status != EFI_SUCCESS)
        return status;

    return BS->InstallConfigurationTable(&EFI_DTB_TABLE_GUID, pointer_to(state->blob_address));
}

EFI_STATUS call_fixup(EFI_DT_FIXUP_PROTOCOL *fixup, const installed_devicetree *state, size_t *ret_needed) {
    *ret_needed = state->page_count * EFI_PAGE_SIZE;
    return fixup->Fixup(fixup, pointer_to(state->blob_address), ret_needed,
                        EFI_DT_APPLY_FIXUPS | EFI_DT_RESERVE_MEMORY);
}

} // namespace

EFI_STATUS devicetree_allocate(installed_devicetree *state, size_t size) {
    ASSERT(state);

    EFI_PHYSICAL_ADDRESS address = 0;
    if (auto status = BS->AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, pages_for(size), &address);
        status != EFI_SUCCESS)
        return status;

    state->blob_address = address;
    state->page_count = pages_for(size);
    return EFI_SUCCESS;
}

EFI_STATUS devicetree_fixup(installed_devicetree *state, size_t length) {
    ASSERT(state);

    auto *fixup = find_protocol<EFI_DT_FIXUP_PROTOCOL>();
    if (!fixup)
        return EFI_SUCCESS;

    size_t needed = 0;
    if (auto status = call_fixup(fixup, state, &needed); status != EFI_BUFFER_TOO_SMALL)
        return status;

    // The firmware goes by the blob's header, which may claim less than there is to copy.
    installed_devicetree old = *state;
    if (auto status = devicetree_allocate(state, max(needed, length)); status != EFI_SUCCESS)
        return status;

    memcpy(pointer_to(state->blob_address), pointer_to(old.blob_address), length);
    if (auto status = BS->FreePages(old.blob_address, old.page_count); status != EFI_SUCCESS)
        return status;

    return call_fixup(fixup, state, &needed);
}

EFI_STATUS devicetree_install_from_memory(installed_devicetree *state, const void *dtb_buffer,
                                          size_t dtb_length) {
    ASSERT(state);
    ASSERT(dtb_buffer && dtb_length > 0);

    if (auto status = begin_install(state, dtb_length); status != EFI_SUCCESS)
        return status;

    memcpy(pointer_to(state->blob_address), dtb_buffer, dtb_length);
    return finish_install(state, dtb_length);
}

EFI_STATUS devicetree_install(installed_devicetree *state, EFI_FILE_PROTOCOL *root_dir,
                              const char16_t *name) {
    ASSERT(state);
    ASSERT(root_dir);
    ASSERT(name);

    owned_file file;
    if (auto status = open_file(root_dir, name, EFI_FILE_MODE_READ, EFI_FILE_READ_ONLY, &file);
        status != EFI_SUCCESS)
        return status;

    pool_ptr<EFI_FILE_INFO> info;
    if (auto status = get_file_info(file.get(), &info, nullptr); status != EFI_SUCCESS)
        return status;

    size_t length = info->FileSize;
    if (length < DTB_FILE_SIZE_MIN || length > DTB_FILE_SIZE_MAX)
        return EFI_INVALID_PARAMETER;

    if (auto status = begin_install(state, length); status != EFI_SUCCESS)
        return status;
    if (auto status = file->Read(file.get(), &length, pointer_to(state->blob_address)); status != EFI_SUCCESS)
        return status;
    return finish_install(state, length);
}

void devicetree_restore(installed_devicetree *state) {
    if (state->page_count == 0)
        return;

    // Pages that may still be the table must not be freed.
    if (BS->InstallConfigurationTable(&EFI_DTB_TABLE_GUID, state->previous_table) != EFI_SUCCESS)
        return;

    (void) BS->FreePages(state->blob_address, state->page_count);
    state->page_count = 0;
}

} // namespace fenrova
