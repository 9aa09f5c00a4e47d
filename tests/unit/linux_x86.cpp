#include "boot/linux.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

TEST(handover, gives_the_kernel_room_and_its_parameters) {
    for (bool can_4g : {true, false}) {
        checked_machine m;
        bytes file = patched(handover_kernel(handover_entry_code()), PE_IMAGE_SIZE, le(0x3000, 4));
        file = patched(file, 0x206, le(can_4g ? 0x020C : 0x020B, 2));
        iovec kernel = m.keep(file), initrd = m.keep("initrd");

        bool entered = false;
        m.on_handover = [&](const uint8_t *boot_params) {
            entered = true;
            bytes params = bytes_at(boot_params, 4096);
            uint64_t cmdline = split_field(params, 0x228, 0xC8), ramdisk = split_field(params, 0x218, 0xC0);
            EXPECT_EQ(bytes_at(pointer_to(cmdline), 17), "caf \t 0123456789\0"s);
            EXPECT_EQ(bytes_at(pointer_to(ramdisk), split_field(params, 0x21C, 0xC4)), "initrd");
            EXPECT_EQ(bytes_at(pointer_to(le_at(params, 0x214, 4) - 1024), 0x3000), padded(file, 0x3000));

            EXPECT_EQ(ramdisk > UINT32_MAX, can_4g);
            EXPECT_EQ(address_of(boot_params) > UINT32_MAX, can_4g);
            EXPECT_EQ(cmdline > 0xA0000, can_4g);

            bytes expected = patched(zeros(4096), 0x1F1, file.substr(0x1F1, 0x26C - 0x1F1));
            for (auto [offset, length] : {std::pair(0xC0, 12), std::pair(0x214, 12), std::pair(0x228, 4)})
                expected = patched(expected, offset, params.substr(offset, length));
            EXPECT_EQ(params, patched(expected, 0x210, "\xFF"));
        };
        EXPECT_EQ(linux_exec(m.stub_handle, u"caf\u00E9\t\u007F0123456789 cut off", &kernel, &initrd),
                  EFI_LOAD_ERROR);
        EXPECT_TRUE(entered);
    }
}

TEST(handover, runs_a_kernel_where_it_lies_when_it_can) {
    checked_machine m;
    bytes file = patched(handover_kernel(handover_entry_code()), 0x1F1, "\0"s);
    file = patched(file, 0x264, le(HANDOVER_ENTRY - 6 * 512, 4));
    auto pages = xmalloc_pages(AllocateMaxAddress, EfiLoaderCode, 2, UINT32_MAX);
    iovec kernel = {memcpy(pages.data(), file.data(), file.size()), file.size()};

    bytes params;
    m.on_handover = [&](const uint8_t *boot_params) { params = bytes_at(boot_params, 4096); };
    EXPECT_EQ(linux_exec(m.stub_handle, nullptr, &kernel, nullptr), EFI_LOAD_ERROR);
    EXPECT_EQ(params.at(0x1F1), 4);
    EXPECT_EQ(le_at(params, 0x214, 4), pages.addr + 5 * 512);
    EXPECT_EQ(split_field(params, 0x228, 0xC8) | split_field(params, 0x218, 0xC0), 0U);
}

TEST(handover, refuses_before_it_allocates) {
    const bytes good = handover_kernel(handover_entry_code());
    const std::pair<bytes, std::string> cases[] = {
        {good.substr(0, 4095), ""},
        {patched(good, 0x1F4, le((good.size() - 1024) / 16 + 1, 4)), "Bad kernel image: Load error"},
        {patched(good, 0x202, "Hdrs"), "Unsupported kernel image."},
        {patched(good, 0x1FE, "\xAA\x55"), "Unsupported kernel image."},
        {patched(good, 0x206, le(0x020A, 2)), "Kernel too old."},
        {patched(good, 0x234, "\0"s), "Kernel is not relocatable."},
        {patched(good, 0x236, le(0x7, 2)), "Kernel does not support EFI handover protocol."},
        {good.substr(0, HANDOVER_ENTRY), "Unsupported kernel image."},
        {patched(good, 0x264, le(UINT32_MAX, 4)), "Unsupported kernel image."},
    };
    for (const auto &[file, message] : cases) {
        checked_machine m;
        iovec kernel = m.keep(file);
        bool is_cut_short = message.empty() || message.starts_with("Bad");
        EXPECT_EQ(linux_exec(m.stub_handle, u"", &kernel, nullptr),
                  is_cut_short ? EFI_LOAD_ERROR : EFI_UNSUPPORTED);
        EXPECT_EQ(m.calls["AllocatePages"], 0U);
        if (!message.empty())
            EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith(message)));
    }
}

} // namespace fenrova
