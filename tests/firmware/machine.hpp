// A firmware with a boot disk, on which the whole stub can be started, and a kernel that takes notes.
#pragma once

#include "firmware/firmware.hpp"
#include "firmware/samples.hpp"

namespace fenrova {

inline const gpt_partition ESP = {make_guid("c12a7328-f81f-11d2-ba4b-00a0c93ec93b"),
                                  make_guid("0123abcd-4567-89ef-0a1b-2c3d4e5f6789"), 10, 29};
inline const bytes DISK_NODE = path_node(1, 1, "\0\3"s);
inline const std::u16string EXTRA_DIR = u"\\EFI\\Linux\\os.efi.extra.d\\";

struct kernel_report {
    EFI_LOADED_IMAGE_PROTOCOL record; // its pointers are dead once the kernel has returned
    bytes memory, file_path, load_options;
    std::optional<bytes> initrd;
    bytes devicetree_page;
};

struct machine : firmware {
    machine();

    // Starts an image of these sections as "\EFI\Linux\os+2-1.efi".
    EFI_STATUS boot(const section_list &sections);
    EFI_STATUS boot_image(const bytes &image);
    void set_options(const std::u16string &text);
    void add_shim_lock();
    void add_addon(const std::u16string &path, const section_list &sections, const bytes &signature = "");

    fake_volume &esp;
    EFI_HANDLE stub_handle;
    EFI_LOADED_IMAGE_PROTOCOL stub_image = {};

    std::optional<kernel_report> kernel_saw;
    std::function<void(const uint8_t *boot_params)> on_handover = [](const uint8_t *) {};
    EFI_STATUS kernel_status = EFI_ABORTED;
    bool kernel_takes_notes = true;
};

// Machine code that continues in the note-taking kernel, by either calling convention.
bytes pe_entry_code();
bytes handover_entry_code();

// A value that `boot_params` holds in two halves.
inline uint64_t split_field(const bytes &params, size_t low, size_t high) {
    return le_at(params, low, 4) | le_at(params, high, 4) << 32;
}

inline bytes pe_kernel() {
    return pe_image({{".text", pe_entry_code()}});
}

} // namespace fenrova
