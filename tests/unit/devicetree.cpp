#include "boot/devicetree/install.hpp"
#include "boot/devicetree/match.hpp"
#include "efi/dt-fixup.hpp"
#include "unit/fixture.hpp"

namespace fenrova {
namespace {

bytes installed(size_t length) {
    return bytes_at(configuration_table_lookup(&EFI_DTB_TABLE_GUID), length);
}

// Asks for `needed` bytes on its first `n_refusals` calls, and then amends the first byte.
struct fake_fixup {
    EFI_DT_FIXUP_PROTOCOL protocol;
    size_t needed, n_refusals;
    std::vector<size_t> offered;

    static EFIAPI EFI_STATUS call(EFI_DT_FIXUP_PROTOCOL *protocol, void *blob, size_t *room, uint32_t flags) {
        auto *self = reinterpret_cast<fake_fixup *>(protocol);
        EXPECT_EQ(flags, 3U);
        self->offered.push_back(std::exchange(*room, self->needed));
        if (self->offered.size() <= self->n_refusals)
            return EFI_BUFFER_TOO_SMALL;
        *static_cast<char *>(blob) = '!';
        return EFI_SUCCESS;
    }
};

} // namespace

TEST(devicetree, is_matched_by_the_first_compatible_string_of_its_root) {
    const bytes good = devicetree_for("ours");
    const std::pair<bytes, EFI_STATUS> cases[] = {
        {good, EFI_SUCCESS},
        {good + "padding", EFI_SUCCESS},
        {devicetree({{"compatible", "other\0ours\0"s}}), EFI_NOT_FOUND},
        {devicetree({{"compatibles", "ours\0"s}}), EFI_INVALID_PARAMETER},
        {devicetree({{"compatible", ""}, {"compatible", "ours\0"s}}), EFI_INVALID_PARAMETER},
        {devicetree({{"compatible", "ours"}}), EFI_INVALID_PARAMETER},
        {good.substr(0, 39), EFI_INVALID_PARAMETER},
        {good.substr(0, good.size() - 1), EFI_INVALID_PARAMETER},
        {patched(good, 0, "junk"), EFI_INVALID_PARAMETER},
        {patched(good, 32, be(UINT32_MAX, 4)), EFI_INVALID_PARAMETER}, // the strings wrap around
        {patched(good, 36, be(48, 4)), EFI_INVALID_PARAMETER},         // the structure ends inside the value
        {patched(good, 56, be(UINT32_MAX, 4)), EFI_INVALID_PARAMETER}, // an endless first property
    };
    checked_machine m;
    for (size_t i = 0; const auto &[blob, expected] : cases)
        EXPECT_EQ(devicetree_match_by_compatible(m.keep(blob), "ours"), expected) << i++;
    EXPECT_EQ(devicetree_match_by_compatible(slice_from(m.keep(".." + good), 2), "ours"),
              EFI_INVALID_PARAMETER);
}

TEST(devicetree, is_fixed_up_with_one_retry) {
    const bytes blob(3 * 4096 + 1, 'd');
    const struct {
        size_t needed, n_refusals;
        std::vector<size_t> offered;
    } cases[] = {
        {0, 0, {4 * 4096}},
        {17 * 4096 + 1, 1, {4 * 4096, 18 * 4096}},
        {100, 1, {4 * 4096, 4 * 4096}}, // less than the blob
        {5 * 4096, 2, {4 * 4096, 5 * 4096}},
    };
    for (const auto &row : cases) {
        checked_machine m;
        const void *firmwares = m.keep(bytes(blob.size(), 'f')).start;
        m.set_table(EFI_DTB_TABLE_GUID, firmwares);
        fake_fixup fixup = {{0, fake_fixup::call}, row.needed, row.n_refusals};
        m.install(&fixup.protocol);

        installed_devicetree state = {};
        bool succeeds = row.n_refusals < 2;
        EXPECT_EQ(devicetree_install_from_memory(&state, blob.data(), blob.size()),
                  succeeds ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL);
        EXPECT_EQ(fixup.offered, row.offered);
        EXPECT_EQ(installed(blob.size()), succeeds ? patched(blob, 0, "!") : bytes(blob.size(), 'f'));
        EXPECT_EQ(m.memory.pages.begin()->second.type, EfiACPIReclaimMemory);

        devicetree_restore(&state);
        EXPECT_EQ(configuration_table_lookup(&EFI_DTB_TABLE_GUID), firmwares);
    }
}

TEST(devicetree, restoring_undoes_the_latest_install_that_got_pages) {
    for (bool second_gets_pages : {true, false}) {
        checked_machine m;
        installed_devicetree state = {};
        EXPECT_EQ(devicetree_install_from_memory(&state, "one", 3), EFI_SUCCESS);
        m.fail("AllocatePages", second_gets_pages ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(devicetree_install_from_memory(&state, "two", 3) == EFI_SUCCESS, second_gets_pages);

        devicetree_restore(&state);
        EXPECT_EQ(installed(3), second_gets_pages ? "one" : "");
    }
}

TEST(devicetree, is_installed_from_a_file_of_a_plausible_size) {
    checked_machine m;
    m.esp.add(u"short", bytes(27, 's'));
    m.esp.add(u"huge").claimed_size = (32 << 20) + 1;
    m.esp.add(u"good", bytes(28, 'g'));

    installed_devicetree state = {};
    EXPECT_EQ(devicetree_install(&state, m.open_root().get(), u"good"), EFI_SUCCESS);
    EXPECT_EQ(devicetree_install(&state, m.open_root().get(), u"short"), EFI_INVALID_PARAMETER);
    EXPECT_EQ(devicetree_install(&state, m.open_root().get(), u"huge"), EFI_INVALID_PARAMETER);
    EXPECT_EQ(installed(28), bytes(28, 'g'));
    devicetree_restore(&state);
    EXPECT_FALSE(firmware_has_devicetree());
}

} // namespace fenrova
