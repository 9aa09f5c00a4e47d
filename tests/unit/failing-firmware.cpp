// A boot that uses every feature, run once for each of its firmware calls with that one call failing.

#include "efi/dt-fixup.hpp"
#include "efi/edid-discovered.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

enum class kernel_way {
    PLACEMENT,
    FIRMWARE,
    HANDOVER,
};

constexpr size_t SEED_FILE_SIZE = 100;

// Wants more room at first, so that every install takes the long way.
EFIAPI EFI_STATUS fix_up(EFI_DT_FIXUP_PROTOCOL *, void *, size_t *room, uint32_t) {
    if (auto status = current_firmware->enter("Fixup"); status != EFI_SUCCESS)
        return status;
    return std::exchange(*room, 8192) < 8192 ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

struct full_machine : machine {
    explicit full_machine(kernel_way way) {
        install(&tpm.protocol);
        install(&tpm.cc_protocol);
        install(&console.control);
        install(&fixup);
        install(&panel);
        add_screen(4, 4);
        add_rng();
        enable_secure_boot();
        if (way == kernel_way::FIRMWARE)
            add_shim_lock();
        set_options(u"@1 supplied");
        set_smbios(smbios_identity() + smbios_oem_strings({"io.fenrova.stub.kernel-cmdline-extra=extra"}));
        set_variable(loader_interface_guid, u"LoaderSystemToken", bytes(32, 't'));
        on_handover = [this](const uint8_t *boot_params) {
            bytes params = bytes_at(boot_params, EFI_PAGE_SIZE);
            std::string cmdline = reinterpret_cast<char *>(pointer_to(split_field(params, 0x228, 0xC8)));
            kernel_saw = {
                .load_options = utf16({cmdline.begin(), cmdline.end()}),
                .initrd = bytes_at(pointer_to(split_field(params, 0x218, 0xC0)), le_at(params, 0x21C, 4))};
        };

        esp.add(u"loader\\random-seed", bytes(SEED_FILE_SIZE, 's'));
        for (const std::u16string &dir : {EXTRA_DIR, u"loader\\credentials\\"s, u"loader\\extensions\\"s})
            for (const char16_t *name : {u"a.cred", u"a.raw", u"a.confext.raw"})
                esp.add(dir + name, "content");
        bytes signature = way == kernel_way::FIRMWARE ? SHIM_SIGNATURE : FIRMWARE_SIGNATURE;
        add_addon(u"loader\\addons\\a.addon.efi", {{".cmdline", "a"}, {".dtb", "Da"}, {".ucode", "ucode-a."}},
                  signature);
        add_addon(EXTRA_DIR + u"b.addon.efi", {{".initrd", "initrd-b"}}, signature);
        add_addon(EXTRA_DIR + u"unsigned.addon.efi", {{".cmdline", "EVIL"}, {".initrd", "EVIL"}});

        image = pe_image({
            {".linux", way == kernel_way::HANDOVER ? handover_kernel(handover_entry_code()) : pe_kernel()},
            {".osrel", "ID=x"},
            {".initrd", "initrd"},
            {".ucode", "ucode"},
            {".splash", bmp_file(1, 24, {"abc"})},
            {".uname", "6.1"},
            {".pcrsig", "{}"},
            {".pcrpkey", "key"},
            {".dtbauto", devicetree_for("acme")},
            {".hwids", hwids_section({{1, CHID_OF_FAMILY, "acme"}})},
            {".profile", "0"},
            {".profile", "1"},
        });
    }

    // Into either kind of register. Tagged events can reach the TPM only.
    bool has_measured(const fake_event &event) const {
        fake_event in_cc = event;
        in_cc.index += 100;
        return std::count(tpm.events.begin(), tpm.events.end(), event) +
                   std::count(tpm.cc_events.begin(), tpm.cc_events.end(), in_cc) >
               0;
    }

    bool has_measured_bytes(const bytes &part) const {
        auto covers = [&](const fake_event &event) { return event.hashed.find(part) != bytes::npos; };
        return std::any_of(tpm.events.begin(), tpm.events.end(), covers) ||
               std::any_of(tpm.cc_events.begin(), tpm.cc_events.end(), covers);
    }

    bool claims(const char16_t *name) const { return variable(loader_interface_guid, name).has_value(); }

    EFI_DT_FIXUP_PROTOCOL fixup = {0, fix_up};
    EFI_EDID_DISCOVERED_PROTOCOL panel = {128, record_at<uint8_t>(keep(edid_block()), 0)};
    bytes image;
};

// A variable may be there only if all of its group that reached the kernel was measured. An add-on's
// devicetree is the one exception: it stays installed, and the variable with it.
void check_claims(const full_machine &m, const std::vector<fake_event> &all_events) {
    if (m.claims(u"StubPcrKernelImage"))
        for (const fake_event &event : all_events)
            if (event.index == 11 && event.data != utf16(u".dtbauto"))
                EXPECT_TRUE(m.has_measured(event));

    const std::pair<const char16_t *, std::vector<bytes>> groups[] = {
        {u"StubPcrKernelParameters", {"/credentials/", "/global_credentials/", "ucode-a", "initrd-b"}},
        {u"StubPcrInitRDSysExts", {"/sysext/", "/global_sysext/"}},
        {u"StubPcrInitRDConfExts", {"/confext/", "/global_confext/"}},
    };
    bytes initrd = m.kernel_saw ? m.kernel_saw->initrd.value_or("") : "";
    for (const auto &[name, parts] : groups)
        for (const bytes &part : parts)
            if (m.claims(name) && initrd.find(part) != bytes::npos)
                EXPECT_TRUE(m.has_measured_bytes(part)) << part;

    if (m.claims(u"StubPcrKernelParameters")) {
        EXPECT_TRUE(m.has_measured(tagged_event(0x13aed6db, u"1", utf16(u"1"))));
        for (const char16_t *text : {u"supplied", u"extra"})
            EXPECT_TRUE(m.has_measured(ipl_event(12, text, utf16(text))));
        if (m.kernel_saw && m.kernel_saw->load_options.find(" \0a\0 "s) != bytes::npos)
            EXPECT_TRUE(m.has_measured(ipl_event(12, u"a", utf16(u"a"))));
    }
}

void check_unsigned_addon(const full_machine &m) {
    if (!m.kernel_saw)
        return;
    EXPECT_THAT(m.kernel_saw->initrd.value_or(""), testing::Not(HasSubstr("EVIL")));
    EXPECT_THAT(m.kernel_saw->load_options, testing::Not(HasSubstr("E\0V\0I\0L"s)));
}

void check_leftovers(const full_machine &m) {
    std::vector<std::string> left = m.leftovers();
    auto excuse = [&](const std::string &what) {
        if (auto found = std::find(left.begin(), left.end(), what); found != left.end())
            left.erase(found);
    };

    // Only the latest devicetree install is undone, so an earlier one that failed keeps its pages.
    if (m.console.output.find("Error loading embedded devicetree") != bytes::npos ||
        m.failed_service == "InstallConfigurationTable")
        for (const char *pages : {"pages of 4096 bytes, type 9", "pages of 8192 bytes, type 9"})
            excuse(pages);

    // What the firmware would not take back after the kernel returned stays installed.
    if (m.failed_service == "UninstallMultipleProtocolInterfaces" ||
        (m.kernel_saw && m.failed_service == "HandleProtocol")) {
        excuse("handle");
        excuse("pool of 24 bytes, type 2");
    }
    EXPECT_THAT(left, IsEmpty());
}

} // namespace

TEST(failing_firmware, every_boot_ends_in_a_kernel_an_error_or_a_prescribed_halt) {
    for (kernel_way way : {kernel_way::PLACEMENT, kernel_way::FIRMWARE, kernel_way::HANDOVER}) {
        auto flawless = std::make_unique<full_machine>(way);
        (void) flawless->boot_image(flawless->image);
        ASSERT_TRUE(flawless->kernel_saw);
        for (const char16_t *name : {u"StubPcrKernelImage", u"StubPcrKernelParameters",
                                     u"StubPcrInitRDSysExts", u"StubPcrInitRDConfExts"})
            ASSERT_TRUE(flawless->claims(name));
        const std::vector<fake_event> all_events = flawless->tpm.events;
        const size_t n_calls = flawless->n_calls;
        flawless.reset();

        for (size_t call = 1; call <= n_calls && !HasFailure(); call++) {
            full_machine m(way);
            m.failing_call = call;
            EFI_STATUS status = EFI_SUCCESS;
            bool halted = halts([&] { status = m.boot_image(m.image); });
            SCOPED_TRACE("call " + std::to_string(call) + ", " + m.failed_service + "\n" + m.console.output);

            if (halted) {
                EXPECT_THAT(m.failed_service, testing::StartsWith("Allocate"));
                EXPECT_THAT(m.console.output, HasSubstr("Assertion 'BS->" + m.failed_service));
                continue;
            }

            EXPECT_NE(status, EFI_SUCCESS);
            EXPECT_EQ(m.esp.find(u"loader\\random-seed")->content.size(), SEED_FILE_SIZE);
            check_leftovers(m);
            check_claims(m, all_events);
            check_unsigned_addon(m);
        }
        RecordProperty("calls" + std::to_string(static_cast<int>(way)), static_cast<int>(n_calls));
    }
}

} // namespace fenrova
