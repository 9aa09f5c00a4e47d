#include "boot/shim.hpp"

#include "unit/fixture.hpp"

namespace fenrova {

TEST(shim, adds_its_trust_to_the_firmwares_through_either_hook) {
    const std::tuple<bytes, bool, EFI_STATUS> cases[] = {
        {SHIM_SIGNATURE, true, EFI_SUCCESS},
        {FIRMWARE_SIGNATURE, true, EFI_SUCCESS},
        {"", true, EFI_SECURITY_VIOLATION},
        {SHIM_SIGNATURE, false, EFI_SECURITY_VIOLATION},
    };
    for (bool newer_hook : {true, false}) {
        for (const auto &[signature, has_lock, expected] : cases) {
            checked_machine m;
            m.enable_secure_boot();
            newer_hook ? m.install(&m.loader.security2) : m.install(&m.loader.security);
            if (has_lock)
                m.install(&m.loader.shim_lock);
            m.add_addon(u"a.efi", {{".a", "a"}}, signature);

            owned_image image;
            const auto *path =
                m.keep_path(DISK_NODE + partition_node(1, ESP) + file_node(u"\\a.efi") + END_NODE);
            EXPECT_EQ(shim_load_image(m.stub_handle, path, false, &image), expected);
        }
    }
}

TEST(shim, approves_nothing_that_it_cannot_see_whole) {
    checked_machine m;
    m.add_shim_lock();
    const bytes volume = DISK_NODE + partition_node(1, ESP);
    EXPECT_TRUE(shim_verify_hook(nullptr, nullptr, SHIM_SIGNATURE.data(), SHIM_SIGNATURE.size()));
    EXPECT_FALSE(
        shim_verify_hook(nullptr, nullptr, SHIM_SIGNATURE.data(), SHIM_SIGNATURE.size() + (size_t{1} << 32)));
    EXPECT_FALSE(shim_verify_hook(nullptr, nullptr, nullptr, 0));
    for (const bytes &nodes : {volume, volume + file_node(u"missing"), file_node(u"nowhere")})
        EXPECT_FALSE(shim_verify_hook(nullptr, m.keep_path(nodes + END_NODE), nullptr, 0));
}

TEST(shim, is_asked_to_stay_only_when_it_has_no_image_loader) {
    checked_machine m;
    shim_request_retain_protocol();
    m.add_shim_lock();
    shim_request_retain_protocol();
    SHIM_IMAGE_LOADER image_loader;
    m.install(&image_loader);
    shim_request_retain_protocol();

    EXPECT_EQ(m.variables_written.size(), 1U);
    EXPECT_EQ(m.variable(make_guid("605dab50-e046-4300-abb6-3dd810dd8b23"), u"ShimRetainProtocol"), "\1");
}

} // namespace fenrova
