// Included before every source of the host build. It gathers the program's variables in sections of their
// own, so that each fake firmware can start with a freshly loaded program.
#pragma once

#pragma clang section data = "fenrova_data" bss = "fenrova_bss"
