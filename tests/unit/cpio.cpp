#include "boot/cpio/pack.hpp"
#include "boot/cpio/writer.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

constexpr cpio_source CREDENTIALS = {nullptr, u".cred", nullptr};
constexpr cpio_target TARGET = {".extra/credentials", 0500, 0400, 12, u"Credentials"};

bytes header(const char *inode, const char *mode, const char *size, const char *name_size) {
    return "070701"s + inode + mode + bytes(16, '0') + "00000001" + bytes(8, '0') + size + bytes(32, '0') +
           name_size + bytes(8, '0');
}

const bytes ONE_CREDENTIAL = header("00000001", "0000416d", "00000000", "00000007") + ".extra" + zeros(4) +
                             header("00000002", "00004140", "00000000", "00000013") + ".extra/credentials" +
                             zeros(4) + header("00000003", "00008100", "00000005", "0000001a") +
                             ".extra/credentials/a.cred\0hello"s + zeros(3) +
                             header("00000000", "00000000", "00000000", "0000000B") + "TRAILER!!!" + zeros(4);

} // namespace

TEST(cpio, packs_and_measures_the_files_that_can_be_read) {
    checked_machine m;
    m.install(&m.tpm.protocol);
    m.esp.add(EXTRA_DIR + u"a.cred", "hello");
    m.esp.add(EXTRA_DIR + u"B.cred", "lost").read_status = EFI_DEVICE_ERROR;

    pool_buffer archive;
    bool measured = false;
    EXPECT_EQ(pack_cpio(&m.stub_image, CREDENTIALS, TARGET, &archive, &measured), EFI_SUCCESS);
    EXPECT_EQ(bytes_at(archive.view()), ONE_CREDENTIAL);
    EXPECT_EQ(archive.size, 520U);
    EXPECT_TRUE(measured);
    EXPECT_THAT(m.tpm.events, ElementsAre(ipl_event(12, u"Credentials", ONE_CREDENTIAL)));
    EXPECT_THAT(m.take_log(), ElementsAre("pack_cpio: Failed to read B.cred, ignoring: Device error"));
}

TEST(cpio, nothing_to_pack_is_no_error) {
    const std::function<void(machine &)> cases[] = {
        [](machine &) {},
        [](machine &m) { m.esp.add(EXTRA_DIR + u"a.txt"); },
        [](machine &m) { m.stub_image.DeviceHandle = nullptr; },
        [](machine &m) { m.stub_image.DeviceHandle = m.add_handle(); },
        [](machine &m) { m.stub_image.FilePath = nullptr; },
    };
    for (const auto &prepare : cases) {
        checked_machine m;
        prepare(m);
        pool_buffer archive;
        bool measured = true;
        EXPECT_EQ(pack_cpio(&m.stub_image, CREDENTIALS, TARGET, &archive, &measured), EFI_SUCCESS);
        EXPECT_FALSE(archive.data || measured);
    }
}

TEST(cpio, a_failure_gives_a_message_and_no_archive) {
    const std::pair<const char *, const char *> cases[] = {
        {"OpenVolume", "Unable to open root directory: Device error"},
        {"Open", "Failed to open extra directory of loaded image: Device error"},
        {"Read", "Failed to read extra directory of loaded image: Device error"},
        {"HashLogExtendEvent",
         "Unable to add cpio TPM measurement for PCR 12 (Credentials), ignoring: Device error"},
    };
    for (auto [service, message] : cases) {
        checked_machine m;
        m.install(&m.tpm.protocol);
        m.esp.add(EXTRA_DIR + u"a.cred");
        m.fail(service, EFI_DEVICE_ERROR);

        pool_buffer archive;
        EXPECT_EQ(pack_cpio(&m.stub_image, CREDENTIALS, TARGET, &archive, nullptr), EFI_DEVICE_ERROR);
        EXPECT_FALSE(archive.data);
        EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith(message)));
    }
}

TEST(cpio, makes_no_entry_for_an_empty_path_component) {
    checked_machine m;
    pool_buffer archive;
    ASSERT_EQ(
        pack_cpio_literal(nullptr, 0, u"f", {"/a//b", 0700, 0444, UINT32_MAX, nullptr}, &archive, nullptr),
        EFI_SUCCESS);
    EXPECT_THAT(bytes_at(archive.view()),
                testing::StartsWith(header("00000001", "0000416d", "00000000", "00000003") + "/a" + zeros(4) +
                                    header("00000002", "000041c0", "00000000", "00000006") + "/a//b" +
                                    zeros(1) + header("00000003", "00008124", "00000000", "00000008") +
                                    "/a//b/f" + zeros(3) + "070701"));
}

TEST(cpio, refuses_what_the_format_cannot_hold) {
    checked_machine m;
    pool_buffer buffer;
    EXPECT_EQ(pack_cpio_literal("", size_t{1} << 32, u"f", TARGET, &buffer, nullptr), EFI_LOAD_ERROR);
    EXPECT_THAT(m.take_log(), ElementsAre(testing::EndsWith("Failed to pack cpio file f: Load error")));

    cpio_archive archive = {.next_inode = UINT32_MAX};
    EXPECT_EQ(pack_cpio_dir("d", 0, &archive), EFI_OUT_OF_RESOURCES);
}

} // namespace fenrova
