#include "boot/linux_x86.hpp"

#include "boot/efi-log.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr uint16_t BOOT_FLAG = 0xAA55;
constexpr uint16_t PROTOCOL_2_11 = 0x020B; // the first with the handover, and the last without `xloadflags`
constexpr uint16_t XLF_CAN_BE_LOADED_ABOVE_4G = 1 << 1;
constexpr uint16_t XLF_EFI_HANDOVER_64 = 1 << 3;
constexpr uint8_t LOADER_WITHOUT_ID = 0xFF;
constexpr uint8_t DEFAULT_SETUP_SECTS = 4;
constexpr size_t SECTOR_SIZE = 512;
constexpr size_t SYSSIZE_UNIT = 16;
constexpr size_t ENTRY_64_OFFSET = 512; // from the 32-bit entry
constexpr EFI_PHYSICAL_ADDRESS CMDLINE_PTR_MAX = 0xA0000;

// The kernel file has its setup header, from `setup_sects` on, at these same offsets.
struct boot_params {
    uint8_t unused_000[0x0C0];
    le32 ext_ramdisk_image;
    le32 ext_ramdisk_size;
    le32 ext_cmd_line_ptr;
    uint8_t unused_0cc[0x1F1 - 0x0CC];
    uint8_t setup_sects;
    uint8_t unused_1f2[0x1F4 - 0x1F2];
    le32 syssize;
    uint8_t unused_1f8[0x1FE - 0x1F8];
    le16 boot_flag;
    uint8_t jump[2]; // a short jump over the rest of the header
    char header[4];
    le16 version;
    uint8_t unused_208[0x210 - 0x208];
    uint8_t type_of_loader;
    uint8_t unused_211[0x214 - 0x211];
    le32 code32_start;
    le32 ramdisk_image;
    le32 ramdisk_size;
    uint8_t unused_220[0x228 - 0x220];
    le32 cmd_line_ptr;
    uint8_t unused_22c[0x234 - 0x22C];
    uint8_t relocatable_kernel;
    uint8_t unused_235;
    le16 xloadflags;
    le32 cmdline_size;
    uint8_t unused_23c[0x264 - 0x23C];
    le32 handover_offset;
    uint8_t unused_268[0x1000 - 0x268];
};
static_assert(sizeof(boot_params) == EFI_PAGE_SIZE && offsetof(boot_params, setup_sects) == 0x1F1);
static_assert(offsetof(boot_params, header) == 0x202 && offsetof(boot_params, cmd_line_ptr) == 0x228);
static_assert(offsetof(boot_params, xloadflags) == 0x236 && offsetof(boot_params, handover_offset) == 0x264);

using handover_entry = void(SYSV_ABI *)(EFI_HANDLE parent, EFI_SYSTEM_TABLE *, boot_params *);

uint8_t setup_sectors(const boot_params *setup) {
    return setup->setup_sects != 0 ? setup->setup_sects : DEFAULT_SETUP_SECTS;
}

size_t protected_mode_offset(const boot_params *setup) {
    return (setup_sectors(setup) + 1) * SECTOR_SIZE;
}

size_t entry_offset(const boot_params *setup) {
    return protected_mode_offset(setup) + setup->handover_offset + ENTRY_64_OFFSET;
}

EFI_STATUS check_setup_header(const boot_params *setup, size_t kernel_length) {
    if (memcmp(setup->header, "HdrS", sizeof(setup->header)) != 0 || setup->boot_flag != BOOT_FLAG)
        return log_error(EFI_UNSUPPORTED, "Unsupported kernel image.");
    if (setup->version < PROTOCOL_2_11)
        return log_error(EFI_UNSUPPORTED, "Kernel too old.");
    if (!setup->relocatable_kernel)
        return log_error(EFI_UNSUPPORTED, "Kernel is not relocatable.");
    if (setup->version > PROTOCOL_2_11 && !(setup->xloadflags & XLF_EFI_HANDOVER_64))
        return log_error(EFI_UNSUPPORTED, "Kernel does not support EFI handover protocol.");
    if (entry_offset(setup) >= kernel_length)
        return log_error(EFI_UNSUPPORTED, "Unsupported kernel image.");
    if (setup->syssize > divide_round_up(kernel_length - protected_mode_offset(setup), SYSSIZE_UNIT))
        return log_error(EFI_LOAD_ERROR, "Bad kernel image: %m");
    return EFI_SUCCESS;
}

bool reaches_above_4g(iovec bytes) {
    return address_of(bytes.start) + bytes.length > ADDRESS_32_MAX;
}

// Points `bytes` at a copy, which is followed by zeros up to `room`.
page_allocation copy_below_4g(iovec *bytes, size_t room, EFI_MEMORY_TYPE memory_type) {
    room = max(room, bytes->length);
    auto pages = xmalloc_pages(AllocateMaxAddress, memory_type, pages_for(room), ADDRESS_32_MAX);
    memset(append_bytes(pages.data(), *bytes), 0, room - bytes->length);
    bytes->start = pages.data();
    return pages;
}

page_allocation allocate_data(size_t size, bool can_4g, EFI_PHYSICAL_ADDRESS highest_otherwise) {
    if (can_4g)
        return xmalloc_pages(AllocateAnyPages, EfiLoaderData, pages_for(size), 0);
    return xmalloc_pages(AllocateMaxAddress, EfiLoaderData, pages_for(size), highest_otherwise);
}

void store_halves(uint64_t value, le32 *low, le32 *high) {
    *low = static_cast<uint32_t>(value);
    *high = static_cast<uint32_t>(value >> 32);
}

void fill_boot_params(boot_params *params, const boot_params *setup, iovec kernel, iovec initrd) {
    constexpr size_t HEADER_START = offsetof(boot_params, setup_sects);
    size_t header_end = offsetof(boot_params, header) + setup->jump[1];

    memset(params, 0, sizeof(*params));
    memcpy(&params->setup_sects, &setup->setup_sects, header_end - HEADER_START);
    params->type_of_loader = LOADER_WITHOUT_ID;
    params->setup_sects = setup_sectors(setup);
    params->code32_start = static_cast<uint32_t>(address_of(kernel.start) + protected_mode_offset(setup));
    store_halves(address_of(initrd.start), &params->ramdisk_image, &params->ext_ramdisk_image);
    store_halves(initrd.length, &params->ramdisk_size, &params->ext_ramdisk_size);
}

page_allocation make_cmdline(const char16_t *cmdline, size_t length_max, bool can_4g) {
    size_t length = strnlen16(cmdline, length_max);
    auto cmdline_pages = allocate_data(length + 1, can_4g, CMDLINE_PTR_MAX);
    ASSERT(can_4g || cmdline_pages.addr <= CMDLINE_PTR_MAX);

    for (size_t i = 0; i < length; i++)
        cmdline_pages.data()[i] = cmdline[i] <= u'~' ? static_cast<uint8_t>(cmdline[i]) : ' ';
    cmdline_pages.data()[length] = '\0';
    return cmdline_pages;
}

} // namespace

EFI_STATUS linux_exec_efi_handover(EFI_HANDLE parent, const char16_t *cmdline, const iovec *kernel,
                                   const iovec *initrd, size_t image_size) {
    ASSERT(parent);
    ASSERT(iovec_is_set(kernel));
    ASSERT(iovec_is_valid(initrd));

    const auto *setup = record_at<boot_params>(*kernel, 0);
    if (!setup)
        return EFI_LOAD_ERROR;
    if (auto status = check_setup_header(setup, kernel->length); status != EFI_SUCCESS)
        return status;
    bool can_4g = setup->version > PROTOCOL_2_11 && (setup->xloadflags & XLF_CAN_BE_LOADED_ABOVE_4G);

    // `code32_start` has no upper half. And the kernel uses the memory behind its file as its own, which in
    // our image is the next section.
    iovec placed_kernel = *kernel;
    page_allocation kernel_copy;
    if (reaches_above_4g(placed_kernel) || placed_kernel.length < image_size)
        kernel_copy = copy_below_4g(&placed_kernel, image_size, EfiLoaderCode);

    iovec placed_initrd = iovec_is_set(initrd) ? *initrd : iovec{};
    page_allocation initrd_copy;
    if (!can_4g && reaches_above_4g(placed_initrd))
        initrd_copy = copy_below_4g(&placed_initrd, 0, EfiLoaderData);

    auto params_page = allocate_data(sizeof(boot_params), can_4g, ADDRESS_32_MAX);
    auto *params = reinterpret_cast<boot_params *>(params_page.data());
    fill_boot_params(params, setup, placed_kernel, placed_initrd);

    page_allocation cmdline_pages;
    if (cmdline)
        cmdline_pages = make_cmdline(cmdline, setup->cmdline_size, can_4g);
    store_halves(cmdline_pages.addr, &params->cmd_line_ptr, &params->ext_cmd_line_ptr);

    log_pause();
    auto entry =
        reinterpret_cast<handover_entry>(pointer_to(address_of(placed_kernel.start) + entry_offset(setup)));
    entry(parent, ST, params);
    return EFI_LOAD_ERROR;
}

} // namespace fenrova
