// The boot flow as a whole, from the entry point to a kernel that takes notes and returns.

#include "boot/stub/initrd-assembly.hpp"
#include "efi/dt-fixup.hpp"
#include "efi/shell-parameters.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

const std::u16string ADDONS = u"loader\\addons\\";

struct boot_machine : checked_machine {
    // Keeps what was logged before the kernel came back.
    const kernel_report &boot_with(section_list sections) {
        sections.insert(sections.begin(), {".linux", pe_kernel()});
        EXPECT_EQ(boot(sections), EFI_ABORTED);
        log = take_log();
        EXPECT_THAT(log.at(log.size() - 1), testing::EndsWith(": Aborted"));
        log.pop_back();
        return kernel_saw.value();
    }

    ~boot_machine() { EXPECT_THAT(log, IsEmpty()); }

    std::vector<fake_event> pcr12_events() const {
        std::vector<fake_event> events = tpm.events;
        std::erase_if(events, [](const fake_event &event) { return event.index != 12; });
        return events;
    }

    std::vector<std::string> log;
};

fake_event command_line_event(const std::u16string &text) {
    return ipl_event(12, text, utf16(text));
}

const section_list PROFILES = {
    {".cmdline", " base\n"}, {".profile", "0"}, {".profile", "1"}, {".cmdline", "one"}};

} // namespace

TEST(stub, an_unusable_image_returns_its_status_after_a_pause) {
    const std::tuple<bytes, const char16_t *, EFI_STATUS, const char *> cases[] = {
        {"junk", u"", EFI_LOAD_ERROR, "find_sections: Unable to locate PE section table: Load error"},
        {pe_image({{".initrd", "x"}}), u"text", EFI_NOT_FOUND, "find_sections: Image lacks .linux section."},
        {pe_image({{".linux", "x"}}), u"@1", EFI_NOT_FOUND,
         "find_sections: Unable to locate embedded per-profile PE sections: Not found"},
    };
    for (const auto &[image, options, status, message] : cases) {
        checked_machine m;
        m.set_options(options);
        EXPECT_EQ(m.boot_image(image), status);
        EXPECT_THAT(m.take_log(), ElementsAre(message));
        EXPECT_THAT(m.stalls, ElementsAre(2'500'000));
    }
}

TEST(stub, load_options_select_a_profile_and_replace_the_command_line) {
    const std::tuple<bytes, const char16_t *, const char16_t *> cases[] = {
        {utf16(u"@1  a\tb "), u"1", u"a b"},
        {utf16(u"@01"), u"1", u"one"},
        {utf16(u"@4294967295 "), u"4294967295", u"base"},
        {utf16(u"@4294967296"), u"0", u"@4294967296"},
        {utf16(u"@1\ta"), u"0", u"@1 a"},
        {utf16(u" @1"), u"0", u"@1"},
        {utf16(u"@"), u"0", u"@"},
        {utf16(u"\x1F binary"), u"0", u"base"},
        {"a\0b\0c"s, u"0", u"ab"},
        {"a", u"0", u"base"},
        {"", u"0", u"base"}, // a size, but a null pointer
    };
    for (const auto &[options, profile, cmdline] : cases) {
        boot_machine m;
        m.stub_image.LoadOptions = options.empty() ? nullptr : m.keep(options).start;
        m.stub_image.LoadOptionsSize = options.empty() ? 8 : options.size();
        EXPECT_EQ(m.boot_with(PROFILES).load_options, utf16(cmdline));
        EXPECT_EQ(m.loader_variable(u"StubProfile"), utf16(profile));
    }
}

TEST(stub, shell_arguments_take_the_place_of_load_options) {
    const std::pair<std::vector<const char16_t *>, const char16_t *> cases[] = {
        {{u"os.efi"}, u"base"},
        {{u"os.efi", u"@1"}, u"one"},
        {{u"os.efi", u"@1", u"a  b", u"c"}, u"a  b c"},
        {{u"os.efi", u"@1 ", u"a"}, u"@1  a"},
    };
    for (const auto &[words, cmdline] : cases) {
        boot_machine m;
        m.set_options(u"ignored");
        EFI_SHELL_PARAMETERS_PROTOCOL shell = {words.data(), words.size()};
        m.install(&shell, m.stub_handle);
        EXPECT_EQ(m.boot_with(PROFILES).load_options, utf16(cmdline));
    }
}

TEST(stub, unsigned_text_is_measured_or_else_dropped) {
    const struct {
        bool secure, confidential, has_section;
        std::u16string cmdline;
        std::vector<std::u16string> measured;
    } cases[] = {
        {false, false, true, u"supplied extra", {u"supplied", u"extra"}},
        {true, false, true, u"signed extra", {u"extra"}},
        {true, false, false, u"supplied extra", {u"supplied", u"extra"}},
        {false, true, true, u"supplied", {u"supplied"}},
        {true, true, false, u"", {}},
    };
    for (const auto &row : cases) {
        boot_machine m;
        m.install(&m.tpm.protocol);
        m.set_options(u"supplied");
        m.set_smbios(smbios_oem_strings({"io.fenrova.stub.kernel-cmdline-extra= extra\n"}));
        if (row.secure)
            m.enable_secure_boot();
        if (row.confidential)
            make_confidential(&m.cpu);

        EXPECT_EQ(m.boot_with({{row.has_section ? ".cmdline" : ".other", "signed"}}).load_options,
                  row.cmdline.empty() ? "" : utf16(row.cmdline));
        std::vector<fake_event> expected;
        std::transform(row.measured.begin(), row.measured.end(), std::back_inserter(expected),
                       command_line_event);
        EXPECT_EQ(m.pcr12_events(), expected);
    }
}

TEST(stub, an_empty_section_in_a_profile_removes_that_of_the_base) {
    const struct {
        section_list profile;
        const char16_t *cmdline;
        long n_cmdline_events;
    } cases[] = {
        {{}, u"signed", 2},
        {{{".cmdline", ""}}, u"init=/bin/sh", 0},
        {{{".cmdline", " "}}, u"", 2},
    };
    for (const auto &row : cases) {
        boot_machine m;
        m.install(&m.tpm.protocol);
        m.enable_secure_boot();
        m.set_options(u"@1 init=/bin/sh");
        section_list sections = {{".cmdline", "signed"}, {".profile", "0"}, {".profile", "1"}};
        sections.insert(sections.end(), row.profile.begin(), row.profile.end());

        EXPECT_EQ(m.boot_with(sections).load_options, utf16(row.cmdline));
        auto is_of_cmdline = [](const fake_event &event) { return event.data == utf16(u".cmdline"); };
        EXPECT_EQ(std::count_if(m.tpm.events.begin(), m.tpm.events.end(), is_of_cmdline),
                  row.n_cmdline_events);
    }
}

TEST(stub, addons_are_taken_by_name_and_unsuitable_ones_skipped) {
    boot_machine m;
    m.add_addon(EXTRA_DIR + u"0.addon.efi", {{".cmdline", "own"}, {".uname", "6.16"}});
    m.add_addon(ADDONS + u"b.addon.efi", {{".cmdline", " b\n"}, {".uname", "6.16.4\0"s}});
    m.add_addon(ADDONS + u"C.ADDON.EFI", {{".profile", "p"}, {".cmdline", "C"}});
    m.add_addon(ADDONS + u"d.addon.efi", {{".cmdline", "d"}, {".linux", "x"}});
    m.add_addon(ADDONS + u"e.addon.efi", {{".osrel", "x"}});
    m.add_addon(ADDONS + u"f.addon.efi", {{".cmdline", "f"}, {".uname", "6.16.45"}});
    m.esp.add(ADDONS + u"g.addon.efi", "junk");

    EXPECT_EQ(m.boot_with({{".uname", "6.16.4"}}).load_options, utf16(u"C b own"));
    EXPECT_THAT(
        std::exchange(m.log, {}),
        ElementsAre(
            "load_addons: d.addon.efi is a UKI, not an addon, ignoring.",
            "load_addons: Unable to locate embedded .cmdline/.dtb/.dtbauto/.initrd/.ucode sections in e.addon.efi, ignoring: Not found",
            "load_addons: .uname mismatch between f.addon.efi and UKI, ignoring",
            "load_addons: Failed to read 'g.addon.efi' from '\\loader\\addons\\g.addon.efi', ignoring: Load error"));
}

TEST(stub, a_broken_addon_directory_does_not_stop_the_other) {
    boot_machine m;
    m.esp.add(u"loader\\addons", "a file");
    m.add_addon(EXTRA_DIR + u"a.addon.efi", {{".cmdline", "own"}});
    EXPECT_EQ(m.boot_with({}).load_options, utf16(u"own"));
    EXPECT_THAT(
        std::exchange(m.log, {}),
        ElementsAre("load_addons_from_dir: Failed to open addons directory '\\loader\\addons': Load error",
                    "load_all_addons: Error loading global addons, ignoring: Load error"));
}

TEST(stub, an_addon_that_cannot_be_measured_ends_its_kind) {
    // After the four events of two sections: devicetrees a, b, c, microcode c, b, a, and initrds a, b, c.
    const std::tuple<size_t, const char *, const char *, const char *> cases[] = {
        {0, "Dc", "Uc..Ub..Ua..mainIa..Ib..Ic..", nullptr},
        {6, "Db", "Uc..Ub..Ua..mainIa..Ib..Ic..",
         "install_addon_devicetrees: Unable to extend PCR 12 with DTB addon 'b.addon.efi': Device error"},
        {9, "Dc", "Uc..mainIa..Ib..Ic..",
         "measure_and_append_ucode_addons: Unable to extend PCR 12 with UCODE addon 'b.addon.efi': Device error"},
        {12, "Dc", "Uc..Ub..Ua..mainIa..",
         "measure_and_append_initrd_addons: Unable to extend PCR 12 with INITRD addon 'b.addon.efi': Device error"},
    };
    for (auto [failing_event, devicetree, initrd, message] : cases) {
        boot_machine m;
        m.install(&m.tpm.protocol);
        m.fail("HashLogExtendEvent", message ? EFI_DEVICE_ERROR : EFI_SUCCESS, failing_event);
        for (char name : {'a', 'b', 'c'})
            m.add_addon(ADDONS + char16_t(name) + u".addon.efi",
                        {{".dtb", "D"s + name}, {".ucode", "U"s + name}, {".initrd", "I"s + name}});

        bytes expected = initrd;
        std::replace(expected.begin(), expected.end(), '.', '\0');
        EXPECT_EQ(m.boot_with({{".initrd", "main"}}).initrd, expected);
        EXPECT_EQ(m.kernel_saw->devicetree_page.substr(0, 2), devicetree);
        if (message)
            EXPECT_THAT(std::exchange(m.log, {}), ElementsAre(message));

        // Only the latest devicetree is taken back. The one before it is the table again.
        m.expected_leftovers.assign(devicetree == "Dc"s, "pages of 4096 bytes, type 9");
    }
}

TEST(stub, archives_lie_between_the_images_initrd_and_the_addons) {
    boot_machine m;
    for (const std::u16string &dir : {u"loader\\extensions\\"s, u"loader\\credentials\\"s, EXTRA_DIR})
        for (const char16_t *name : {u"a.confext.raw", u"a.raw", u"a.cred"})
            m.esp.add(dir + name);
    m.add_addon(ADDONS + u"a.addon.efi", {{".initrd", "LAST"}});
    bytes initrd =
        m.boot_with(
             {{".osrel", "o"}, {".pcrpkey", "k"}, {".pcrsig", "s"}, {".initrd", "FIRST"}, {".profile", "p"}})
            .initrd.value();

    size_t position = 0;
    for (const char *mark :
         {"FIRST", "/credentials/", "/global_credentials/", "/sysext/", "/global_sysext/", "/confext/",
          "/global_confext/", "signature.json", "key.pem", "/os-release", "/profile", "LAST"})
        EXPECT_NE(position = initrd.find(mark, position), bytes::npos) << mark;
}

TEST(stub, a_single_piece_is_not_copied_and_several_go_anywhere_if_they_must) {
    boot_machine m;
    m.stub_image.DeviceHandle = nullptr;
    EXPECT_FALSE(m.boot_with({}).initrd);
    EXPECT_EQ(m.boot_with({{".initrd", "12345"}}).initrd, "12345");
    EXPECT_EQ(m.calls["AllocatePages"], 2U);

    m.fail("AllocatePages", EFI_NOT_FOUND, 1);
    EXPECT_EQ(m.boot_with({{".initrd", "678"}, {".ucode", "12345"}}).initrd,
              "12345" + zeros(3) + "678" + zeros(1));

    page_allocation pages;
    iovec combined, too_long[] = {{"", SIZE_MAX / 2}, {"", SIZE_MAX / 2 - 1}};
    EXPECT_EQ(combine_initrds(too_long, 2, &pages, &combined), EFI_OUT_OF_RESOURCES);
}

TEST(stub, holds_the_kernel_one_initrd_and_little_else) {
    constexpr size_t KERNEL = 3 << 20, INITRD = 8 << 20;
    checked_machine m;
    m.install(&m.tpm.protocol);
    bytes kernel = patched(pe_kernel(), PE_IMAGE_SIZE, le(KERNEL, 4));
    EXPECT_EQ(m.boot({{".linux", kernel}, {".osrel", "ID=x"}, {".initrd", zeros(INITRD)}}), EFI_ABORTED);
    EXPECT_EQ(m.take_log().size(), 1U);
    EXPECT_LE(m.memory.peak, KERNEL + INITRD + (1 << 20));
}

TEST(stub, an_empty_drop_in_directory_withholds_its_pcr_variable) {
    boot_machine m;
    m.install(&m.tpm.protocol);
    m.set_options(u"measured");
    for (const std::u16string &path :
         {EXTRA_DIR + u"a.raw", EXTRA_DIR + u"a.confext.raw", u"loader\\extensions\\b.confext.raw"s})
        m.esp.add(path);

    m.boot_with({});
    EXPECT_EQ(m.loader_variable(u"StubPcrKernelImage"), utf16(u"11"));
    EXPECT_EQ(m.loader_variable(u"StubPcrInitRDConfExts"), utf16(u"12"));
    EXPECT_FALSE(m.loader_variable(u"StubPcrKernelParameters"));
    EXPECT_FALSE(m.loader_variable(u"StubPcrInitRDSysExts"));
}

TEST(stub, a_network_boot_publishes_its_url) {
    boot_machine m;
    m.stub_image.DeviceHandle = m.add_handle(DISK_NODE + path_node(3, 24, "http://host/os.efi") + END_NODE);
    m.stub_image.FilePath = m.keep_path(END_NODE);
    m.set_variable(loader_interface_guid, u"LoaderFirmwareType", "");
    m.set_variable(loader_interface_guid, u"StubImageIdentifier", "stale");
    m.boot_with({});

    std::map<std::u16string, bytes> published;
    for (const auto &[key, variable] : m.variables)
        published[key.second] = variable.value;
    EXPECT_EQ(published, (decltype(published){
                             {u"LoaderDeviceURL", utf16(u"http://host/os.efi")},
                             {u"LoaderFirmwareInfo", utf16(u"Fake Firmware 1.05")},
                             {u"LoaderFirmwareType", ""},
                             {u"LoaderTpm2ActivePcrBanks", utf16(u"0x00000000")},
                             {u"StubDeviceURL", utf16(u"http://host/os.efi")},
                             {u"StubFeatures", le(0xFFF, 8)},
                             {u"StubInfo", utf16(u"fenrova-stub " FENROVA_VERSION)},
                             {u"StubProfile", utf16(u"0")},
                         }));
}

TEST(stub, a_kernel_that_returns_gets_the_text_console_and_the_old_devicetree_back) {
    boot_machine m;
    m.stub_image.DeviceHandle = nullptr;
    m.add_screen(4, 4);
    m.install(&m.console.control);
    bytes chosen = devicetree_for("ours");
    const void *firmwares = m.keep(chosen).start;
    m.set_table(EFI_DTB_TABLE_GUID, firmwares);

    const auto &saw = m.boot_with(
        {{".splash", bmp_file(1, 24, {"abc"})}, {".dtb", "general"}, {".dtbauto", chosen + "ours"}});
    EXPECT_THAT(saw.devicetree_page, testing::StartsWith(chosen + "ours"));
    EXPECT_EQ(m.calls["SetMode"], 2U);
    EXPECT_EQ(m.console.screen_mode, EfiConsoleControlScreenText);
    EXPECT_EQ(configuration_table_lookup(&EFI_DTB_TABLE_GUID), firmwares);
}

} // namespace fenrova
