// What the boot measures itself, and its record of how far that succeeded.
#pragma once

#include "boot/measure.hpp"
#include "boot/stub/addons.hpp"
#include "boot/stub/sections.hpp"

namespace fenrova {

constexpr uint32_t EVENT_TAG_PROFILE = 0x13aed6db;
constexpr uint32_t EVENT_TAG_DTB_ADDON = 0x6c46f751;
constexpr uint32_t EVENT_TAG_UCODE_ADDON = 0xdac08e1a;
constexpr uint32_t EVENT_TAG_INITRD_ADDON = 0x49dffe0f;

enum measured_flag : int {
    MEASURED_NOTHING_YET = -1,
    MEASURED_NOT_ALL = 0,
    MEASURED_ALL = 1,
};

// One for each StubPcr* variable.
struct measured_flags {
    measured_flag kernel_image_measured = MEASURED_NOTHING_YET;
    measured_flag kernel_parameters_measured = MEASURED_NOTHING_YET;
    measured_flag initrd_sysexts_measured = MEASURED_NOTHING_YET;
    measured_flag initrd_confexts_measured = MEASURED_NOTHING_YET;
};

void merge_measured_flag(measured_flag *flag, bool was_measured);

// The boot uses these whether or not they could be measured, so a failure counts against the flag.
void measure_profile(uint32_t profile, measured_flags *measured);
void measure_sections(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const uki_sections &sections,
                      measured_flags *measured);
void measure_command_line(const char16_t *text, measured_flags *measured);

// A failure is the caller's to log and act on, and leaves the flag as it was.
EFI_STATUS measure_addon(const named_addon &addon, uint32_t event_tag, measured_flags *measured);

} // namespace fenrova
