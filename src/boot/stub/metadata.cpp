// What the image holds for others: the stub itself reads none of it.

#include "boot/stub/identity.hpp"

// In assembly, because a string literal would add a NUL to the text.
#define TEXT_SECTION(name, text) asm(".section " name ", \"dr\"\n.ascii \"" text "\"\n")

// Shim starts no image without this, and can revoke ours by the generation number after the name.
TEXT_SECTION(".sbat", "sbat,1,SBAT Version,sbat,1,https://github.com/rhboot/shim/blob/main/SBAT.md\\n" //
             STUB_IDENTITY ",1,Fenrova,fenrova," FENROVA_VERSION "," FENROVA_URL "\\n");

TEXT_SECTION(".qxmagic", "#### LoaderInfo: " STUB_INFO " ####");

// Image builders need room in the headers for the sections that they append. The linker sizes the headers
// before it drops empty sections, so these 80 leave that room behind.
asm(R"(
    .irp tens, 0, 1, 2, 3, 4, 5, 6, 7
    .irp ones, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
    .section .room\tens\ones, "dr"
    .endr
    .endr
)");
