// What every host test starts from, and what it is held to at its end.
#pragma once

#include <fstream>

#include <gmock/gmock.h>

#include "boot/efi-efivars.hpp"
#include "boot/util/file.hpp"
#include "firmware/machine.hpp"

namespace fenrova {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Nothing may be left allocated or open, and nothing logged that the test did not take. A table of cases
// makes one for each row, since the program remembers things.
struct checked_machine : machine {
    ~checked_machine() {
        EXPECT_THAT(take_log(), IsEmpty());
        EXPECT_EQ(leftovers(), expected_leftovers);
    }

    owned_file open_root() {
        owned_file root;
        EXPECT_EQ(open_volume(esp.handle, &root), EFI_SUCCESS);
        return root;
    }

    std::optional<bytes> loader_variable(const std::u16string &name) const {
        return variable(loader_interface_guid, name);
    }

    std::vector<std::string> expected_leftovers;
};

// What a fresh machine shows when the action halts it.
inline std::string halt_screen(const std::function<void(machine &)> &action) {
    machine m;
    return halts([&] { action(m); }) ? m.console.output : "(did not halt)";
}

inline auto FailsAssertion(const std::string &expression) {
    return HasSubstr("fenrova-boot: Assertion '" + expression + "' failed at ");
}

inline std::u16string text_of(const char16_t *text) {
    return text ? text : u"(nothing)";
}

inline std::u16string text_of(const pool_ptr<char16_t> &text) {
    return text_of(text.get());
}

inline bytes read_host_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline iovec view_of(const bytes &data) {
    return {data.data(), data.size()};
}

inline void PrintTo(const fake_event &event, std::ostream *out) {
    *out << event.index << " " << event.type << " " << testing::PrintToString(event.data) << " "
         << testing::PrintToString(event.hashed.substr(0, 64));
}

inline fake_event ipl_event(uint32_t pcr, const std::u16string &description, const bytes &hashed) {
    return {pcr, 13, utf16(description), hashed};
}

inline fake_event tagged_event(uint32_t tag, const std::u16string &description, const bytes &hashed) {
    return {12, 6, le(tag, 4) + le(utf16(description).size(), 4) + utf16(description), hashed};
}

// Twelve characters over three CPUID registers, in the order that the processor's own leaves use.
inline cpuid_result vendor_leaf(uint32_t eax, const bytes &name) {
    auto word = [&](size_t offset) { return static_cast<uint32_t>(le_at(name, offset, 4)); };
    return {eax, word(0), word(8), word(4)};
}

inline void make_virtual(fake_cpu *cpu, const bytes &vendor = "GenuineIntel", uint32_t highest_leaf = 0x21) {
    cpu->leaves[0] = vendor_leaf(highest_leaf, vendor);
    cpu->leaves[1].ecx = 1U << 31;
}

inline void make_confidential(fake_cpu *cpu) {
    make_virtual(cpu);
    cpu->leaves[0x21] = vendor_leaf(0, "IntelTDX    ");
}

} // namespace fenrova
