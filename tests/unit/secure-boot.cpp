#include "boot/secure-boot/enroll.hpp"
#include "boot/secure-boot/override.hpp"
#include "boot/secure-boot/state.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

bytes auth_file(uint32_t certificate_length, const bytes &rest) {
    return zeros(16) + le(certificate_length, 4) + rest;
}

struct key_machine : checked_machine {
    key_machine()
        : pk(esp.add(u"keys\\PK.auth", auth_file(25, "pk"))), kek(esp.add(u"keys\\KEK.auth", "kek")),
          dbx(esp.add(u"keys\\dbx.auth", "dbx")) {
        esp.add(u"keys\\db.auth", auth_file(0, "db"));
    }

    // EFI_ABORTED when the machine was reset, after which nothing counts as left over.
    EFI_STATUS enroll(bool force, secure_boot_enroll_action action = ENROLL_ACTION_REBOOT) {
        EFI_STATUS status = EFI_ABORTED;
        try {
            auto root = open_root();
            status = secure_boot_enroll_at(root.get(), u"\\keys", force, action);
        } catch (const machine_reset &event) {
            reset = event.type;
            expected_leftovers = leftovers();
        }
        return status;
    }

    fake_file &pk, &kek, &dbx;
    std::optional<EFI_RESET_TYPE> reset;
};

} // namespace

TEST(secure_boot, the_mode_follows_from_four_variables) {
    const char16_t *VARIABLES[] = {u"SetupMode", u"DeployedMode", u"AuditMode", u"SecureBoot"};
    const std::map<int, std::u16string> KNOWN = {
        {0b1010, u"deployed"}, {0b1000, u"user"}, {0b0101, u"audit"}, {0b0001, u"setup"}, {0, u"disabled"}};

    checked_machine m;
    EXPECT_EQ(text_of(secure_boot_mode_name(secure_boot_query_mode())), u"unsupported");
    for (int flags = 0; flags < 16; flags++) {
        for (int bit = 0; bit < 4; bit++)
            m.set_variable(EFI_GLOBAL_VARIABLE, VARIABLES[bit], le(flags & 1 << bit, 1));
        EXPECT_EQ(secure_boot_mode_name(secure_boot_query_mode()),
                  KNOWN.count(flags) ? KNOWN.at(flags) : u"unknown");
    }
    EXPECT_EQ(secure_boot_mode_name(static_cast<secure_boot_state>(7)), nullptr);
}

TEST(secure_boot, the_firmwares_hooks_are_replaced_only_while_it_is_on) {
    for (bool secure : {false, true}) {
        checked_machine m;
        m.add_shim_lock();
        if (secure)
            m.enable_secure_boot();

        install_security_override([](auto...) { return true; }, nullptr);
        EXPECT_EQ(m.security_hooks_are_own(), !secure);
        remove_security_override();
    }
}

TEST(enroll, names_its_settings) {
    EXPECT_STREQ(secure_boot_enroll_to_string(ENROLL_IF_SAFE), "if-safe");
    EXPECT_STREQ(secure_boot_enroll_action_to_string(ENROLL_ACTION_SHUTDOWN), "shutdown");
    EXPECT_THAT(
        halt_screen([](machine &) { secure_boot_enroll_to_string(static_cast<secure_boot_enroll>(-1)); }),
        HasSubstr("ELEMENTSOF(secure_boot_enroll_table)"));
}

TEST(enroll, on_hardware_it_takes_force_and_a_countdown) {
    key_machine m;
    EXPECT_EQ(m.enroll(false), EFI_SUCCESS);
    EXPECT_EQ(m.console.output, "");
    EXPECT_EQ(m.calls["ClearScreen"], 1U);

    EXPECT_EQ(m.enroll(true, ENROLL_ACTION_SHUTDOWN), EFI_ABORTED);
    std::string expected = "Enrolling secure boot keys from directory: \\keys\r\n"
                           "Warning: Enrolling custom Secure Boot keys might soft-brick your machine!\r\n";
    for (int seconds = 15; seconds >= 0; seconds--)
        expected += "\rEnrolling in "s + (seconds < 10 ? " " : "") + std::to_string(seconds) +
                    " s, press any key to abort.";
    EXPECT_EQ(m.console.output,
              expected +
                  "\r\nCustom Secure Boot keys successfully enrolled, powering off the system now!\r\n");

    std::vector<uint64_t> waits(16, 1'000'000);
    waits.push_back(2'000'000);
    EXPECT_EQ(m.input.waited_usec, waits);
    EXPECT_EQ(m.reset, EfiResetShutdown);
    EXPECT_THAT(m.variables_written, ElementsAre(u"db", u"dbx", u"KEK", u"PK"));
    EXPECT_EQ(m.variable(EFI_IMAGE_SECURITY_DATABASE_GUID, u"dbx"), "dbx");
    for (const auto &[name, variable] : m.variables)
        EXPECT_EQ(variable.attributes, 0x27U);
}

TEST(enroll, a_key_in_the_last_second_aborts_and_so_does_a_broken_keyboard) {
    key_machine m;
    m.input.on_wait = [&] {
        if (m.input.waited_usec.size() == 15)
            m.input.keyboards.front().keys.push_back({{0, u'x'}});
    };
    EXPECT_EQ(m.enroll(true), EFI_SUCCESS);

    m.fail("ReadKeyStroke", EFI_DEVICE_ERROR);
    EXPECT_EQ(m.enroll(true), EFI_DEVICE_ERROR);
    EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith(
                                  "Error waiting for user input to enroll Secure Boot keys: Device error")));
    EXPECT_EQ(m.calls["Open"], 0U);
}

TEST(enroll, an_unsigned_platform_key_switches_custom_mode_on) {
    for (bool already_on : {false, true}) {
        key_machine m;
        make_virtual(&m.cpu);
        m.pk.content = auth_file(24, "pk");
        m.dbx.path = u"gone";
        m.set_variable(EFI_CUSTOM_MODE_ENABLE_GUID, u"CustomMode", le(already_on, 1));

        EXPECT_EQ(m.enroll(false), EFI_ABORTED);
        EXPECT_EQ(m.reset, EfiResetCold);
        EXPECT_THAT(m.console.output,
                    HasSubstr("keys\r\nPK is not signed (need custom mode).\r\n"s +
                              (already_on ? "" : "Custom mode enabled.\r\n") + "Custom Secure"));
        EXPECT_EQ(m.variables_written.size(), already_on ? 3U : 4U);
        EXPECT_EQ((m.variables[{bytes_of(EFI_CUSTOM_MODE_ENABLE_GUID), u"CustomMode"}].attributes),
                  already_on ? 0U : 3U);
    }
}

TEST(enroll, a_failure_stops_it_before_the_platform_key) {
    const std::tuple<std::function<void(key_machine &)>, const char *, size_t> cases[] = {
        {[](key_machine &m) { m.fail("Open", EFI_NOT_FOUND); },
         "Failed to open keys directory \\keys: Not found", 0},
        {[](key_machine &m) { m.kek.path = u"gone"; }, "Failed to read file \\keys\\KEK.auth: Not found", 0},
        {[](key_machine &m) { m.dbx.read_status = EFI_DEVICE_ERROR; },
         "Failed to read file \\keys\\dbx.auth: Device error", 0},
        {[](key_machine &m) { m.fail("SetVariable", EFI_ACCESS_DENIED, 3); },
         "Failed to write KEK secure boot variable: Access denied", 2},
        {[](key_machine &m) {
             m.pk.content = auth_file(0, "pk");
             m.fail("SetVariable", EFI_ACCESS_DENIED, 1);
         },
         "Failed to enable custom mode: Access denied", 0},
    };
    for (const auto &[prepare, message, n_written] : cases) {
        key_machine m;
        make_virtual(&m.cpu);
        prepare(m);
        EXPECT_THAT(m.enroll(false), testing::AnyOf(EFI_NOT_FOUND, EFI_DEVICE_ERROR, EFI_ACCESS_DENIED));
        EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith(message)));
        EXPECT_EQ(m.variables_written.size(), n_written);
    }
}

} // namespace fenrova
