/*
 * Builds a model firmware around the program under test and lets a test steer and inspect it. The
 * constructor fills the service tables, puts the program's variables back to their first state and
 * only then hands it the system table. Services keep their state in the current firmware object,
 * and those that can fail go through enter(), which counts calls and injects failures. A halt or a
 * reset leaves the program as an exception. Afterwards leftovers() and take_log() tell what the
 * program left behind and what it logged.
 */
#include <algorithm>
#include <sstream>

#include "boot/smbios.hpp"
#include "firmware/services.hpp"

extern "C" {
// The linker supplies these bounds for sections whose names are valid C identifiers; they enclose
// the variables that each new firmware resets.
extern uint8_t __start_fenrova_data[], __stop_fenrova_data[], __start_fenrova_bss[], __stop_fenrova_bss[];
// Without extern, a const at namespace scope would be invisible to the other sources.
extern const uint8_t __ImageBase[1] = {};
}

namespace fenrova {

firmware *current_firmware;

namespace {

// A stall of exactly this length is taken for the program's halt and not for a wait.
constexpr size_t HALT_STALL_USEC = 60'000'000;

// The sanitizer's red zones lie between the variables.
[[clang::no_sanitize("address")]] void copy_unchecked(volatile uint8_t *to, const volatile uint8_t *from,
                                                      size_t size) {
    // The volatile accesses keep the compiler from turning this loop into a memcpy call, which the
    // sanitizer would check.
    for (size_t i = 0; i < size; i++)
        to[i] = from ? from[i] : 0;
}

void load_program_afresh() {
    // Taken once, when the first firmware is built, and reused for every later one. Whatever
    // changes the program's data before that becomes part of the initial state.
    static const std::vector<uint8_t> initial_data = [] {
        std::vector<uint8_t> data(__stop_fenrova_data - __start_fenrova_data);
        copy_unchecked(data.data(), __start_fenrova_data, data.size());
        return data;
    }();
    copy_unchecked(__start_fenrova_data, initial_data.data(), initial_data.size());
    copy_unchecked(__start_fenrova_bss, nullptr, __stop_fenrova_bss - __start_fenrova_bss);
}

EFIAPI EFI_STATUS stall(size_t usec) {
    // Thrown before anything is recorded, so the halt does not show up in stalls.
    if (usec == HALT_STALL_USEC)
        throw machine_halted();

    fw().stalls.push_back(usec);
    // Time passes only on paper: 1000 usec at 2000 ticks each add 2,000,000 ticks. While
    // ticks_per_usec is 0 the counter stands still. The hook runs last and so sees the new time.
    fw().cpu.tsc += usec * fw().cpu.ticks_per_usec;
    fw().on_stall();
    return EFI_SUCCESS;
}

EFIAPI void reset_system(EFI_RESET_TYPE type, EFI_STATUS, size_t, const void *) {
    throw machine_reset{type};
}

EFIAPI EFI_STATUS get_time(EFI_TIME *time, void *) {
    MAY_FAIL("GetTime");
    *time = fw().time;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS get_next_monotonic_count(uint64_t *count) {
    MAY_FAIL("GetNextMonotonicCount");
    *count = fw().monotonic_count++;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS get_rng(EFI_RNG_PROTOCOL *, const EFI_GUID *, size_t size, void *buffer) {
    MAY_FAIL("GetRNG");
    std::fill_n(static_cast<uint8_t *>(buffer), size, 0x52);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS install_configuration_table(const EFI_GUID *guid, void *table) {
    MAY_FAIL("InstallConfigurationTable");
    // A null table asks for removal, which needs an existing entry.
    if (!table && !configuration_table_lookup(guid))
        return EFI_NOT_FOUND;
    fw().set_table(*guid, table);
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS calculate_crc32(const void *data, size_t size, uint32_t *crc) {
    MAY_FAIL("CalculateCrc32");
    if (size == 0)
        return EFI_INVALID_PARAMETER;
    *crc = crc32(bytes_at(data, size));
    return EFI_SUCCESS;
}

} // namespace

firmware::firmware() {
    // Must come first, because the attach functions below reach this object through fw().
    current_firmware = this;
    // The major version is in the upper half and the minor in tens in the lower, so this reads as
    // UEFI 2.7.
    system_table.Hdr.Revision = 2 << 16 | 70;
    system_table.FirmwareVendor = u"Fake Firmware";
    system_table.FirmwareRevision = 1 << 16 | 5;
    system_table.BootServices = &boot_services;
    system_table.RuntimeServices = &runtime_services;

    boot_services.Stall = stall;
    boot_services.GetNextMonotonicCount = get_next_monotonic_count;
    boot_services.InstallConfigurationTable = install_configuration_table;
    boot_services.CalculateCrc32 = calculate_crc32;
    runtime_services.GetTime = get_time;
    runtime_services.ResetSystem = reset_system;
    attach_memory();
    attach_handles();
    attach_loader();
    attach_variables();
    attach_console();
    attach_input();
    attach_tpm();

    // Has to precede the next call, or the reset would wipe whatever that call stores in the
    // program's variables.
    load_program_afresh();
    set_firmware_tables(&system_table);
}

firmware::~firmware() {
    release_all_memory();
    current_firmware = nullptr;
}

void firmware::fail(const std::string &service, EFI_STATUS status, size_t nth) {
    // Turns a count from now into an absolute one: after three calls, nth = 2 gives at_call 5. A
    // later rule for the same service replaces this one.
    failures[service] = {status, nth > 0 ? calls[service] + nth : 0};
}

EFI_STATUS firmware::enter(const char *service) {
    size_t call = ++calls[service];
    // The count is at least 1 here, so a failing_call of 0 never matches. By raising failing_call
    // from 1 upwards, a test can make each call fail in turn; this takes precedence over the rules
    // from fail().
    if (++n_calls == failing_call) {
        failed_service = service;
        return EFI_DEVICE_ERROR;
    }

    auto found = failures.find(service);
    if (found != failures.end() && (found->second.at_call == 0 || found->second.at_call == call))
        return found->second.status;
    return EFI_SUCCESS;
}

std::vector<std::string> firmware::leftovers() const {
    // Memory behind an installed configuration table is meant to outlive the program, so it is no
    // leak.
    auto is_table = [this](const void *start) {
        return std::any_of(tables.begin(), tables.end(),
                           [&](auto &table) { return table.VendorTable == start; });
    };

    std::vector<std::string> found = misuses;
    for (auto [kind, blocks] : {std::pair("pool", &memory.pool), std::pair("pages", &memory.pages)})
        for (const auto &[start, block] : *blocks)
            if (!is_table(start))
                found.push_back(kind + " of "s + std::to_string(block.size) + " bytes, type " +
                                std::to_string(block.type));
    // The opposite mistake: the table is still listed but its memory is gone.
    for (const auto &table : tables)
        if (memory.freed.count(table.VendorTable))
            found.emplace_back("table in freed memory");
    for (const auto &handle : handles)
        if (handle.made_by_program)
            found.emplace_back("handle");
    found.insert(found.end(), open_files.size(), "open file");
    if (input.timer)
        found.emplace_back("timer");
    if (!security_hooks_are_own())
        found.emplace_back("security override");
    return found;
}

std::vector<std::string> firmware::take_log() {
    std::vector<std::string> messages;
    std::istringstream unread(console.output.substr(log_taken));
    // Only lines that start with "src/" are log messages. The last character, a carriage return,
    // is cut off, and so is everything up to the '@': "src/x@f: hi" comes out as "f: hi".
    for (std::string line; std::getline(unread, line);)
        if (line.starts_with("src/"))
            messages.push_back(line.substr(0, line.size() - 1).substr(line.find('@') + 1));
    log_taken = console.output.size();
    return messages;
}

iovec firmware::keep(const bytes &content) {
    // Growing the vector moves the pointers and not the blocks, so earlier results stay valid for
    // as long as the firmware lives.
    auto &copy = kept.emplace_back(std::make_unique<char[]>(content.size()));
    return {copy.get(), content.copy(copy.get(), content.size())};
}

const EFI_DEVICE_PATH *firmware::keep_path(const bytes &path) {
    return static_cast<const EFI_DEVICE_PATH *>(keep(path).start);
}

void firmware::set_table(const EFI_GUID &guid, const void *table) {
    // Keeps one entry at most for each GUID; a null table stops after the removal.
    std::erase_if(tables, [&](auto &entry) { return entry.VendorGuid == guid; });
    if (table)
        tables.push_back({guid, const_cast<void *>(table)});
    // Refreshed on every change, since the vector may have moved its storage.
    system_table.ConfigurationTable = tables.data();
    system_table.NumberOfTableEntries = tables.size();
}

void firmware::set_smbios(const bytes &table) {
    // The parts add up to 5 + 2 + 5 + 4 + 8 = 24 bytes, the 0x18 that the entry point states as
    // its length.
    bytes entry_point =
        "_SM3_\0\x18"s + zeros(5) + le(table.size(), 4) + le(address_of(keep(table).start), 8);
    set_table(SMBIOS3_TABLE_GUID, keep(entry_point).start);
}

void firmware::add_rng() {
    rng.GetRNG = get_rng;
    install(&rng);
}

bool halts(const std::function<void()> &action) {
    try {
        // Passes a reference, so the action is not copied. A machine_reset is not caught here and
        // goes on to the caller.
        call_efi(std::cref(action));
        return false;
    } catch (const machine_halted &) {
        return true;
    }
}

} // namespace fenrova
