#include "boot/linux.hpp"

#include "boot/initrd.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

const bytes VENDOR_NODE = path_node(4, 3, from_hex("f8d1c555cd04b5468a20e56cbb3052d0"));
constexpr SHIM_IMAGE_LOADER IMAGE_LOADER;

EFI_STATUS start(machine &m, const bytes &kernel, const char16_t *cmdline = u"quiet",
                 const bytes &initrd = "initrd") {
    iovec kernel_view = m.keep(kernel), initrd_view = m.keep(initrd);
    return linux_exec(m.stub_handle, cmdline, &kernel_view, &initrd_view);
}

} // namespace

TEST(placement, lays_out_the_sections_whatever_the_image_base) {
    checked_machine m;
    bytes kernel = pe_image({{".text", pe_entry_code()}, {".data", "data"}, {".bss", ""}, {".far", ""}});
    const std::pair<size_t, bytes> changes[] = {
        {PE_IMAGE_BASE, le(0x1000000, 8)},
        {PE_IMAGE_SIZE, le(0x3000, 4)},
        {pe_section_field(1, VIRTUAL_SIZE), le(6, 4) + le(0x2000, 4)},
        {pe_section_field(2, VIRTUAL_SIZE), le(0x9000, 4) + le(0x2008, 4)}, // runs past the image
        {pe_section_field(3, VIRTUAL_SIZE), le(8, 4) + le(0x3000, 4)},
    };
    for (const auto &[offset, value] : changes)
        kernel = patched(kernel, offset, value);

    EXPECT_EQ(start(m, kernel), EFI_ABORTED);
    EXPECT_THAT(m.take_log(), ElementsAre(HasSubstr("Error starting kernel image: Aborted")));
    const kernel_report &saw = m.kernel_saw.value();
    EXPECT_EQ(saw.memory.substr(0x2000), "data\0\0\xAF\xAF"s + zeros(0xFF8));
    EXPECT_EQ(saw.load_options, utf16(u"quiet"));
    EXPECT_EQ(saw.initrd, "initrd");
    EXPECT_EQ(saw.file_path, path_nodes(m.stub_image.FilePath) + VENDOR_NODE);
    EXPECT_EQ(std::tuple(saw.record.Revision, saw.record.ParentHandle, saw.record.DeviceHandle,
                         saw.record.SystemTable),
              std::tuple(0x1000U, m.stub_handle, m.esp.handle, &m.system_table));
}

TEST(placement, needs_no_file_path_command_line_or_initrd) {
    checked_machine m;
    m.stub_image.FilePath = nullptr;
    m.kernel_status = EFI_SUCCESS;
    EXPECT_EQ(start(m, pe_kernel(), nullptr, ""), EFI_SUCCESS);
    EXPECT_THAT(m.take_log(), ElementsAre(HasSubstr("Error starting kernel image: Success")));
    EXPECT_EQ(m.kernel_saw.value().file_path, VENDOR_NODE);
    EXPECT_EQ(m.kernel_saw->record.LoadOptions, nullptr);
    EXPECT_FALSE(m.kernel_saw->initrd);
}

TEST(placement, takes_a_section_that_ends_with_the_image) {
    checked_machine m;
    bytes kernel = pe_image({{".text", pe_entry_code()}, {".data", "last"}});
    kernel = patched(kernel, pe_section_field(1, VIRTUAL_ADDRESS), le(0x1FFC, 4));
    EXPECT_EQ(start(m, patched(kernel, PE_IMAGE_SIZE, le(0x2000, 4))), EFI_ABORTED);
    EXPECT_EQ(m.take_log().size(), 1U);
    EXPECT_EQ(m.kernel_saw.value().memory.substr(0x1FFC), "last");
}

TEST(placement, refuses_an_unsound_kernel_before_it_allocates) {
    const bytes good = pe_kernel();
    const char *BAD = "Bad kernel image: Load error";
    const std::pair<bytes, const char *> cases[] = {
        {"no kernel", BAD},
        {good.substr(0, 340), BAD},
        {good.substr(0, PE_FIRST_SECTION + 4), BAD},
        {patched(good, PE_ENTRY, le(0, 4)), BAD},
        {patched(good, PE_ENTRY, le(PE_FIRST_SECTION - 1, 4)), BAD},
        {patched(pe_image({{".compat", "\1\x08\x64\x86" + le(PE_FIRST_SECTION, 4)}}), PE_MACHINE, le(0, 2)),
         "Cannot read sections: Load error"},
        {patched(good, PE_ENTRY, le(good.size(), 4)), BAD},
        {patched(good, PE_RELOCATIONS_SIZE, le(8, 4)),
         "Inner kernel image contains base relocations, which we do not support."},
        {patched(good, pe_section_field(0, RELOCATIONS), le(1, 4)),
         "Inner kernel image contains sections with relocations, which we do not support."},
        {patched(good, pe_section_field(0, VIRTUAL_ADDRESS), le(0xFFFFFFFC, 4)),
         "Section would write outside of memory"},
        {patched(good, PE_IMAGE_SIZE, le(0, 4)), "Section would write outside of memory"},
        {patched(good, PE_IMAGE_SIZE, le(PE_FIRST_SECTION + pe_entry_code().size() - 1, 4)),
         "Section would write outside of memory"},
    };
    for (const auto &[kernel, message] : cases) {
        checked_machine m;
        EXPECT_EQ(start(m, kernel), EFI_LOAD_ERROR);
        EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith(message)));
        EXPECT_EQ(m.calls["AllocatePages"] + m.calls["InstallMultipleProtocolInterfaces"], 0U);
    }
}

TEST(kernel_start, goes_through_the_firmware_only_behind_shim) {
    const struct {
        bool secure, lock, image_loader, both_protocols, through_firmware;
    } cases[] = {
        {false, true, true, true, false},  {true, false, false, true, false},
        {true, true, false, false, false}, {true, true, false, true, true},
        {true, false, true, false, true},
    };
    for (const auto &row : cases) {
        checked_machine m;
        m.install(&m.loader.security2);
        if (row.secure)
            m.enable_secure_boot();
        if (row.lock)
            m.install(&m.loader.shim_lock);
        if (row.image_loader)
            m.install(&IMAGE_LOADER);
        if (row.both_protocols)
            m.install(&m.loader.security);

        EXPECT_EQ(start(m, pe_kernel() + (row.image_loader ? FIRMWARE_SIGNATURE : "")), EFI_ABORTED);
        EXPECT_THAT(m.take_log(),
                    ElementsAre(HasSubstr(
                        row.through_firmware
                            ? "load_via_boot_services: Error starting kernel image with shim: Aborted"
                            : "Error starting kernel image: Aborted")));
        EXPECT_EQ(m.kernel_saw.value().load_options, utf16(u"quiet"));
        EXPECT_EQ(m.kernel_saw->initrd, "initrd");
    }
}

TEST(kernel_start, does_not_overrule_or_go_around_shims_image_loader) {
    checked_machine m;
    m.enable_secure_boot();
    m.add_shim_lock();
    m.install(&IMAGE_LOADER);
    EXPECT_EQ(start(m, pe_kernel()), EFI_LOAD_ERROR);
    EXPECT_THAT(m.take_log(),
                ElementsAre("load_via_boot_services: Error loading inner kernel with shim: Load error"));
    EXPECT_FALSE(m.kernel_saw);
}

TEST(kernel_start, unloads_only_a_kernel_that_was_never_started) {
    // A kernel can return the very statuses with which the firmware refuses to start one.
    for (EFI_STATUS status : {EFI_UNSUPPORTED, EFI_SECURITY_VIOLATION, EFI_INVALID_PARAMETER}) {
        for (bool refused : {false, true}) {
            checked_machine m;
            m.enable_secure_boot();
            m.add_shim_lock();
            m.kernel_status = status;
            if (refused)
                m.fail("StartImage", status);

            EXPECT_EQ(start(m, pe_kernel()), status);
            EXPECT_EQ(m.take_log().size(), 1U);
            EXPECT_EQ(m.calls["UnloadImage"], refused ? 1U : 0U);
        }
    }
}

TEST(kernel_start, calls_the_compat_entry_of_what_the_firmware_will_not_start) {
    checked_machine m;
    m.enable_secure_boot();
    m.add_shim_lock();
    m.fail("StartImage", EFI_UNSUPPORTED);
    bytes kernel =
        pe_image({{".text", pe_entry_code()}, {".compat", "\1\x08\x64\x86" + le(PE_FIRST_SECTION, 4)}});
    EXPECT_EQ(start(m, kernel), EFI_UNSUPPORTED);
    EXPECT_EQ(start(m, patched(kernel, PE_MACHINE, le(0, 2))), EFI_ABORTED);
    EXPECT_EQ(m.calls["UnloadImage"], 2U);

    // This time it is the kernel that says so, and its code is gone.
    m.fail("StartImage", EFI_SUCCESS);
    m.loader.on_start = [](EFI_HANDLE) { return EFI_UNSUPPORTED; };
    EXPECT_EQ(start(m, patched(kernel, PE_MACHINE, le(0, 2))), EFI_UNSUPPORTED);
    EXPECT_EQ(m.take_log().size(), 3U);
}

TEST(kernel_start, the_override_approves_this_very_kernel_only) {
    EFI_DEVICE_PATH path = END_ENTIRE_NODE, equal_path = END_ENTIRE_NODE;
    char kernel[] = "same", equal_kernel[] = "same";
    kernel_validation_context context = {kernel, 4, &path};
    EXPECT_TRUE(validate_payload(&context, &path, kernel, 4));
    EXPECT_TRUE(validate_payload(&context, &path, nullptr, 0));
    EXPECT_FALSE(validate_payload(&context, &equal_path, nullptr, 0));
    EXPECT_FALSE(validate_payload(&context, &path, equal_kernel, 4));
    EXPECT_FALSE(validate_payload(&context, &path, kernel, 5));
}

TEST(initrd_provider, is_the_only_one_and_answers_load_file) {
    checked_machine m;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(initrd_register("abc", 3, &handle), EFI_SUCCESS);
    EXPECT_EQ(start(m, pe_kernel()), EFI_ALREADY_STARTED);
    EXPECT_THAT(m.take_log(), ElementsAre(HasSubstr("Error registering initrd: Already started")));

    auto *source = find_protocol<EFI_LOAD_FILE2_PROTOCOL>();
    char buffer[] = "....";
    size_t size = 2;
    EXPECT_EQ(source->LoadFile(source, nullptr, false, &size, buffer), EFI_INVALID_PARAMETER);
    EXPECT_EQ(source->LoadFile(source, &END_ENTIRE_NODE, true, &size, buffer), EFI_UNSUPPORTED);
    EXPECT_EQ(source->LoadFile(source, &END_ENTIRE_NODE, false, &size, buffer), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer + std::to_string(size++), "....3");
    EXPECT_EQ(source->LoadFile(source, &END_ENTIRE_NODE, false, &size, buffer), EFI_SUCCESS);
    EXPECT_EQ(buffer + std::to_string(size), "abc.3");
    EXPECT_EQ(initrd_deregister(handle), EFI_SUCCESS);
}

} // namespace fenrova
