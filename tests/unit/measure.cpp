#include "boot/measure.hpp"

#include "unit/fixture.hpp"

namespace fenrova {

TEST(measure, events_go_to_every_register_that_takes_them) {
    for (auto [has_tpm, has_cc] :
         {std::pair(false, false), std::pair(true, false), std::pair(false, true), std::pair(true, true)}) {
        checked_machine m;
        m.install(&m.tpm.protocol);
        m.install(&m.tpm.cc_protocol);
        m.tpm.capability.TPMPresentFlag = has_tpm;
        m.tpm.cc_event_logs = has_cc ? 0x3 : 0x1;

        bool ipl = !(has_tpm || has_cc), tagged = !has_tpm, none = true;
        EXPECT_EQ(tpm_log_ipl_event_str8(11, view_of("data"), "\xC3\xA9", &ipl), EFI_SUCCESS);
        EXPECT_EQ(tpm_log_tagged_event(12, view_of("more"), 7, u"abc", &tagged), EFI_SUCCESS);
        EXPECT_EQ(tpm_log_ipl_event_str8(UINT32_MAX, view_of("data"), nullptr, &none), EFI_SUCCESS);
        EXPECT_EQ(std::tuple(ipl, tagged, none), std::tuple(has_tpm || has_cc, has_tpm, false));

        using events = std::vector<fake_event>;
        EXPECT_EQ(m.tpm.events,
                  has_tpm ? (events{ipl_event(11, u"\u00E9", "data"), tagged_event(7, u"abc", "more")})
                          : events{});
        EXPECT_EQ(m.tpm.cc_events, has_cc ? events{ipl_event(111, u"\u00E9", "data")} : events{});
        EXPECT_EQ(tpm_get_active_pcr_banks(), has_tpm ? 0xAU : 0U);
    }
}

TEST(measure, a_failure_is_never_reported_as_measured) {
    const std::tuple<const char *, EFI_STATUS, const char *> cases[] = {
        {"MapPcrToMrIndex", EFI_NOT_FOUND, "Not found"},
        {"CC HashLogExtendEvent", EFI_DEVICE_ERROR, "Device error"},
        {"HashLogExtendEvent", EFI_DEVICE_ERROR, "Device error"},
    };
    for (auto [service, expected, words] : cases) {
        checked_machine m;
        m.install(&m.tpm.protocol);
        m.install(&m.tpm.cc_protocol);
        m.fail(service, EFI_DEVICE_ERROR);

        bool measured = false;
        EXPECT_EQ(tpm_log_load_options(u"quiet", &measured), expected);
        EXPECT_FALSE(measured);
        EXPECT_THAT(m.tpm.events, IsEmpty());
        EXPECT_THAT(
            m.take_log(),
            ElementsAre(
                "tpm_log_load_options: Unable to add load options (i.e. kernel command) line measurement to PCR 12: "s +
                words));
    }
}

TEST(measure, knows_the_first_capability_layout) {
    checked_machine m;
    m.add_tpm_1_0();
    m.tpm.capability = {.StructureVersion = {1, 1}, .HashAlgorithmBitmap = 0x10000};
    EXPECT_FALSE(tpm_is_available());
    m.tpm.capability.StructureVersion.Minor = 0;
    EXPECT_TRUE(tpm_is_available());
}

TEST(measure, the_first_protocol_version_measures_but_is_not_asked_for_banks) {
    const std::pair<EFI_TCG2_VERSION, EFI_TCG2_VERSION> cases[] = {
        {{1, 0}, {1, 0}}, {{1, 1}, {1, 0}}, {{1, 0}, {1, 1}}, {{0, 9}, {0, 9}}};
    for (auto [structure, protocol] : cases) {
        checked_machine m;
        m.add_tpm_1_0();
        m.tpm.capability.StructureVersion = structure;
        m.tpm.capability.ProtocolVersion = protocol;

        EXPECT_EQ(tpm_get_active_pcr_banks(), 0U);
        EXPECT_EQ(tpm_log_ipl_event(11, view_of("data"), u"abc", nullptr), EFI_SUCCESS);
        EXPECT_THAT(m.tpm.events, ElementsAre(ipl_event(11, u"abc", "data")));
    }
}

TEST(measure, a_later_version_is_asked_for_banks_and_may_fail_to_tell) {
    checked_machine m;
    m.install(&m.tpm.protocol);
    m.tpm.capability.ProtocolVersion = {2, 0};
    m.fail("GetActivePcrBanks", EFI_UNSUPPORTED);
    EXPECT_EQ(tpm_get_active_pcr_banks(), 0U);
    EXPECT_THAT(
        m.take_log(),
        ElementsAre(
            "tpm_get_active_pcr_banks: Failed to get TPM2 active PCR banks, assuming none: Unsupported"));
    EXPECT_EQ(m.console.attributes.at(0), 0x0E);
}

} // namespace fenrova
