#include "boot/stub/run.hpp"

#include "boot/devicetree/install.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-log.hpp"
#include "boot/linux.hpp"
#include "boot/part-discovery.hpp"
#include "boot/random-seed.hpp"
#include "boot/splash/draw.hpp"
#include "boot/stub/addons.hpp"
#include "boot/stub/arguments.hpp"
#include "boot/stub/command-line.hpp"
#include "boot/stub/export-vars.hpp"
#include "boot/stub/initrd-assembly.hpp"
#include "boot/stub/measurements.hpp"
#include "boot/util/firmware.hpp"
#include "boot/util/screen.hpp"

namespace fenrova {
namespace {

// In "LoaderFeatures": the boot manager that started us has refreshed the seed already.
constexpr uint64_t LOADER_FEATURE_RANDOM_SEED = 1 << 6;

void display_splash(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections) {
    ASSERT(loaded_image);

    iovec picture = section_bytes(loaded_image, sections, UKI_SECTION_SPLASH);
    (void) graphics_splash(picture.start, picture.length);
}

void refresh_random_seed(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image) {
    ASSERT(loaded_image);

    if (!loaded_image->DeviceHandle)
        return;

    uint64_t features = 0;
    (void) efivar_get_uint64_le(&loader_interface_guid, u"LoaderFeatures", &features);
    if (features & LOADER_FEATURE_RANDOM_SEED)
        return;

    owned_file esp;
    if (partition_open(&ESP_TYPE_GUID, loaded_image->DeviceHandle, nullptr, &esp) == EFI_SUCCESS)
        (void) process_random_seed(esp.get());
}

void install_embedded_devicetree(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                                 installed_devicetree *state) {
    ASSERT(loaded_image);

    iovec blob = section_bytes(loaded_image, sections, devicetree_section(sections));
    if (!blob.start)
        return;

    if (auto status = devicetree_install_from_memory(state, blob.start, blob.length); status != EFI_SUCCESS)
        (void) log_error(status, "Error loading embedded devicetree, ignoring: %m");
}

// Each replaces the one before it, so the kernel gets the last.
void install_addon_devicetrees(const addon_list &addons, installed_devicetree *state,
                               measured_flags *measured) {
    ASSERT_AS(addons.items || addons.count == 0, "addons || n_addons == 0");

    for (const named_addon &addon : addons) {
        iovec blob = addon.section_data;
        if (auto status = devicetree_install_from_memory(state, blob.start, blob.length);
            status != EFI_SUCCESS) {
            (void) log_error(status, "Error loading addon devicetree, ignoring: %m");
            continue;
        }

        // The devicetree stays installed even when this fails.
        if (auto status = measure_addon(addon, EVENT_TAG_DTB_ADDON, measured); status != EFI_SUCCESS) {
            (void) log_error(status, "Unable to extend PCR %i with DTB addon '%ls': %m",
                             PCR_KERNEL_PARAMETERS, addon.file_name);
            return;
        }
    }
}

} // namespace

// The order of the steps is the order of the measurements, which people have sealed secrets to.
EFI_STATUS run(EFI_HANDLE stub_image) {
    EFI_LOADED_IMAGE_PROTOCOL *loaded_image = nullptr;
    if (auto status = handle_protocol(stub_image, &loaded_image); status != EFI_SUCCESS)
        return log_error(status, "Error getting a LoadedImageProtocol handle: %m");

    installed_devicetree devicetree = {};
    scope_exit restore_devicetree([&] { devicetree_restore(&devicetree); });

    stub_arguments arguments = process_arguments(stub_image, loaded_image);
    uki_sections sections;
    if (auto status = find_sections(loaded_image, arguments.profile, &sections); status != EFI_SUCCESS)
        return status;

    measured_flags measured;
    measure_profile(arguments.profile, &measured);
    measure_sections(loaded_image, sections, &measured);

    display_splash(loaded_image, sections);
    refresh_random_seed(loaded_image);

    auto uname = pe_section_to_str8(loaded_image, sections, UKI_SECTION_UNAME);
    auto cmdline = move(arguments.cmdline);
    addon_set addons;
    settle_command_line(loaded_image, sections, &cmdline, &measured);
    load_all_addons(stub_image, loaded_image, uname.get(), &addons);
    append_addon_cmdline(addons.cmdline.get(), &cmdline, &measured);
    append_smbios_cmdline_extra(&cmdline, &measured);

    export_common_variables(loaded_image);
    export_stub_variables(loaded_image, arguments.profile);

    install_embedded_devicetree(loaded_image, sections, &devicetree);
    install_addon_devicetrees(addons.devicetrees, &devicetree, &measured);

    initrd_assembly initrd;
    gather_initrds(loaded_image, sections, addons, &initrd, &measured);
    export_pcr_variables(measured);
    if (auto status = finish_initrd(&initrd); status != EFI_SUCCESS)
        return status;

    iovec kernel = section_bytes(loaded_image, sections, UKI_SECTION_LINUX);
    auto status = linux_exec(stub_image, cmdline.get(), &kernel, &initrd.final_initrd);
    (void) console_control_set_mode(false);
    return status;
}

} // namespace fenrova
