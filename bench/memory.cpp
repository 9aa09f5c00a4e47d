// Prints the most firmware memory, in bytes, that one boot holds at a time, from the fake firmware's
// accounts. The arguments are the kernel's size in memory, the initrd's size, and the number, size and suffix
// of the drop-in files.

#include <iostream>

#include "firmware/machine.hpp"

int main(int argc, char *argv[]) {
    using namespace fenrova;
    if (argc != 6)
        return EXIT_FAILURE;

    machine m;
    m.kernel_takes_notes = false;
    for (size_t i = 0; i < std::stoul(argv[3]); i++) {
        std::string name = std::to_string(i) + argv[5];
        m.esp.add(EXTRA_DIR + std::u16string(name.begin(), name.end()), zeros(std::stoul(argv[4])));
    }

    bytes kernel = patched(pe_kernel(), PE_IMAGE_SIZE, le(std::stoul(argv[1]), 4));
    (void) m.boot({{".linux", kernel}, {".osrel", "ID=bench"}, {".initrd", zeros(std::stoul(argv[2]))}});
    std::cout << m.memory.peak << "\n";
    return m.kernel_saw ? EXIT_SUCCESS : EXIT_FAILURE;
}
