#include "boot/drivers.hpp"

#include "unit/fixture.hpp"

namespace fenrova {
namespace {

const std::u16string DRIVERS = u"EFI\\fenrova\\drivers\\";
const bytes APPLICATION = pe_image({{".text", "x"}}), DRIVER = patched(APPLICATION, PE_SUBSYSTEM, le(11, 2));

} // namespace

TEST(drivers, those_that_fail_are_unloaded_and_nothing_is_reconnected) {
    checked_machine m;
    EXPECT_EQ(load_drivers(m.stub_handle, &m.stub_image, m.open_root().get()), EFI_SUCCESS);

    m.enable_secure_boot();
    m.install(&m.loader.security2);
    m.esp.add(DRIVERS + u"other.efi", DRIVER + FIRMWARE_SIGNATURE);
    m.esp.add(DRIVERS + u"unsignedx64.efi", DRIVER);
    m.esp.add(DRIVERS + u"appx64.efi", APPLICATION + FIRMWARE_SIGNATURE);
    m.esp.add(DRIVERS + u"brokenx64.efi", DRIVER + FIRMWARE_SIGNATURE);
    m.esp.add(DRIVERS + u"donex64.efi", DRIVER + FIRMWARE_SIGNATURE);
    m.fail("StartImage", EFI_DEVICE_ERROR, 1);
    m.loader.on_start = [](EFI_HANDLE) { return EFI_ABORTED; };

    EXPECT_EQ(load_drivers(m.stub_handle, &m.stub_image, m.open_root().get()), EFI_SUCCESS);
    EXPECT_THAT(m.take_log(),
                ElementsAre("load_one_driver: Failed to load image unsignedx64.efi: Security violation",
                            "load_one_driver: Image appx64.efi is not a driver, refusing.",
                            "load_one_driver: Failed to start image brokenx64.efi: Device error"));
    EXPECT_EQ(m.calls["StartImage"], 2U);
    EXPECT_EQ(m.calls["ConnectController"], 0U);
}

TEST(drivers, one_that_starts_stays_and_is_offered_every_handle) {
    for (bool listing_breaks : {false, true}) {
        checked_machine m;
        m.esp.add(DRIVERS + u"GOODX64.EFI", DRIVER);
        m.loader.on_start = [](EFI_HANDLE) { return EFI_SUCCESS; };
        EFI_STATUS status = listing_breaks ? EFI_DEVICE_ERROR : EFI_SUCCESS;
        m.fail("Read", status, 2);

        EXPECT_EQ(load_drivers(m.stub_handle, &m.stub_image, m.open_root().get()), status);
        EXPECT_EQ(m.take_log().size(), listing_breaks);
        EXPECT_EQ(m.calls["ConnectController"], listing_breaks ? 0 : m.handles.size());
        ASSERT_EQ(m.loader.images.size(), 1U);
        unload_image(m.loader.images.begin()->first);
    }
}

} // namespace fenrova
