// Entropy for the kernel from its first instruction on.
#pragma once

#include "efi/file-system.hpp"

namespace fenrova {

inline constexpr EFI_GUID LINUX_EFI_RANDOM_SEED_TABLE_GUID =
    make_guid("1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b");

// Mixes "\loader\random-seed" below `root_dir` with all the entropy at hand, rewrites the file, and installs
// a different seed as the kernel's configuration table. A machine that is not set up for this gets no
// message.
EFI_STATUS process_random_seed(EFI_FILE_PROTOCOL *root_dir);

} // namespace fenrova
