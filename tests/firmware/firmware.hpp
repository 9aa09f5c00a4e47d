// A small working model of a UEFI firmware, for running the real sources on the host. There is one at a time.
#pragma once

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boot/util/cpu.hpp"
#include "boot/util/firmware.hpp"
#include "efi/block-io.hpp"
#include "efi/cc-measurement.hpp"
#include "efi/console-control.hpp"
#include "efi/file-system.hpp"
#include "efi/graphics-output.hpp"
#include "efi/rng.hpp"
#include "efi/security-arch.hpp"
#include "efi/shim.hpp"
#include "firmware/data.hpp"

namespace fenrova {

// Thrown out of the program, which releases nothing on the way.
struct machine_halted {};
struct machine_reset {
    EFI_RESET_TYPE type;
};

struct fake_memory {
    struct block {
        size_t size;
        EFI_MEMORY_TYPE type;
    };
    std::map<uint8_t *, block> pool, pages;
    std::set<void *> freed;
    size_t in_use = 0, peak = 0, limit = size_t{4} << 30;
    std::function<void(std::string_view)> on_free; // sees every pool block on its way out
};

struct fake_handle {
    std::vector<std::pair<EFI_GUID, const void *>> protocols;
    bool made_by_program = false;
};

// An image counts as signed when it ends with one of these.
inline const bytes FIRMWARE_SIGNATURE = "(signed for the firmware)", SHIM_SIGNATURE = "(signed for shim)";

struct fake_loader {
    EFI_SECURITY_ARCH_PROTOCOL security;
    EFI_SECURITY2_ARCH_PROTOCOL security2;
    SHIM_LOCK shim_lock;
    std::map<EFI_HANDLE, EFI_LOADED_IMAGE_PROTOCOL> images;
    std::function<EFI_STATUS(EFI_HANDLE)> on_start = [](EFI_HANDLE) { return EFI_SUCCESS; };
};

struct fake_variable {
    bytes value;
    uint32_t attributes = 0;
};

struct fake_file {
    std::u16string path; // from the root, without a leading backslash
    bytes content;
    bool is_directory = false;
    EFI_STATUS read_status = EFI_SUCCESS;
    size_t read_max = SIZE_MAX, write_max = SIZE_MAX; // in one call
    std::optional<uint64_t> claimed_size;
};

struct fake_volume {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;
    EFI_HANDLE handle;
    std::list<fake_file> files; // listed in this order

    fake_file &add(const std::u16string &path, const bytes &content = "");
    fake_file *find(std::u16string path);
};

struct fake_open_file {
    EFI_FILE_PROTOCOL protocol;
    fake_volume *volume;
    fake_file *file;
    bool writable;
    size_t position;
};

struct fake_disk {
    EFI_BLOCK_IO_PROTOCOL protocol;
    EFI_BLOCK_IO_MEDIA media;
    bytes content;
    std::set<EFI_LBA> unreadable;
};

struct fake_console {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;
    EFI_SIMPLE_TEXT_OUTPUT_MODE mode = {.MaxMode = 3, .Attribute = EFI_LIGHTGRAY, .CursorVisible = true};
    std::string output;
    std::vector<int> attributes; // one for each character of the output
    std::vector<size_t> modes_asked;
    std::set<size_t> refused_modes;
    EFI_CONSOLE_CONTROL_PROTOCOL control;
    EFI_CONSOLE_CONTROL_SCREEN_MODE screen_mode = EfiConsoleControlScreenText;
};

// Its address is its event.
struct fake_keyboard {
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL protocol;
    std::deque<EFI_KEY_DATA> keys;
};

struct fake_input {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL plain;
    std::list<fake_keyboard> keyboards; // the first also feeds the plain protocol
    std::optional<uint64_t> timer;      // while it exists, its setting in 100 ns
    std::vector<uint64_t> waited_usec;  // each time that the timer ran out
    std::function<void()> on_wait = [] {};
};

struct fake_screen {
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
};

struct fake_event {
    uint32_t index, type;
    bytes data, hashed;

    bool operator==(const fake_event &) const = default;
};

struct fake_tpm {
    EFI_TCG2_PROTOCOL protocol;
    EFI_TCG2_BOOT_SERVICE_CAPABILITY capability = {
        .Size = 36, .StructureVersion = {1, 1}, .ProtocolVersion = {1, 1}, .TPMPresentFlag = true};
    std::vector<fake_event> events;
    EFI_CC_MEASUREMENT_PROTOCOL cc_protocol; // maps PCR n to register n + 100
    uint32_t cc_event_logs = EFI_CC_EVENT_LOG_FORMAT_TCG_2;
    std::vector<fake_event> cc_events;
};

struct fake_cpu {
    std::map<uint32_t, cpuid_result> leaves; // any other reads as zeros
    std::map<uint32_t, uint64_t> registers;  // any other faults
    uint64_t tsc = 0, ticks_per_usec = 0;
    uint8_t port_value = 0;
    std::vector<std::pair<int, int>> port_writes;
};

struct firmware {
    firmware();
    firmware(const firmware &) = delete;
    ~firmware();

    // Makes a service fail: on its nth call from now, or on every call for 0.
    void fail(const std::string &service, EFI_STATUS status, size_t nth = 0);

    // Every service that can fail begins by asking this.
    EFI_STATUS enter(const char *service);

    // What the program still has allocated, open or installed, and every misuse of a service.
    std::vector<std::string> leftovers() const;

    // The messages logged since the last call, as "function: text".
    std::vector<std::string> take_log();

    // A copy in a heap block of exactly its size, so that the sanitizer sees any overrun.
    iovec keep(const bytes &content);
    const EFI_DEVICE_PATH *keep_path(const bytes &path);

    EFI_HANDLE add_handle(const bytes &device_path = "");
    void install(EFI_HANDLE handle, const EFI_GUID &guid, const void *interface);
    template <typename Protocol>
    void install(const Protocol *protocol, EFI_HANDLE handle = nullptr) {
        install(handle ? handle : add_handle(), Protocol::GUID, protocol);
    }

    void set_table(const EFI_GUID &guid, const void *table);
    void set_smbios(const bytes &table);
    void set_variable(const EFI_GUID &vendor, const std::u16string &name, const bytes &value);
    std::optional<bytes> variable(const EFI_GUID &vendor, const std::u16string &name) const;

    // None of these is there until a test adds it.
    fake_volume &add_volume(const bytes &device_path);
    fake_disk &add_disk(const bytes &device_path, const bytes &content, uint32_t block_size = 512);
    fake_keyboard &add_keyboard(EFI_HANDLE handle = nullptr);
    void add_screen(uint32_t width, uint32_t height);
    void add_rng();     // gives bytes of 0x52
    void add_tpm_1_0(); // the first version of the protocol, which ends after four members
    void enable_secure_boot();
    bool security_hooks_are_own() const;

    EFI_SYSTEM_TABLE system_table = {};
    EFI_BOOT_SERVICES boot_services = {};
    EFI_RUNTIME_SERVICES runtime_services = {};

    fake_memory memory;
    std::list<fake_handle> handles;
    fake_loader loader = {};
    std::vector<EFI_CONFIGURATION_TABLE> tables;
    std::map<std::pair<bytes, std::u16string>, fake_variable> variables;
    std::vector<std::u16string> variables_written;
    std::list<fake_volume> volumes;
    std::list<fake_open_file> open_files;
    std::list<fake_disk> disks;
    fake_console console = {};
    fake_input input = {};
    fake_screen screen = {};
    fake_tpm tpm = {};
    fake_cpu cpu;
    EFI_RNG_PROTOCOL rng = {};
    uint64_t monotonic_count = 0x1122334455;
    EFI_TIME time = {.Year = 2030, .Month = 4, .Day = 5};
    std::vector<size_t> stalls;
    std::function<void()> on_stall = [] {};

    std::map<std::string, size_t> calls;
    size_t n_calls = 0;
    size_t failing_call = 0; // counted over all services, from 1
    std::string failed_service;
    std::vector<std::string> misuses;

private:
    struct failure {
        EFI_STATUS status;
        size_t at_call;
    };
    std::map<std::string, failure> failures;
    std::vector<std::unique_ptr<char[]>> kept;
    size_t log_taken = 0;
};

extern firmware *current_firmware;

// False when the action returned. The halt's words are the last that the console got.
bool halts(const std::function<void()> &action);

// For calling into the program from a function with destructors to run. Unwinding does not restore the
// registers that only the UEFI convention preserves, so the caller must see a System V call.
template <typename Function, typename... Args>
[[gnu::noinline]] auto call_efi(Function function, Args... args) {
    return function(args...);
}

} // namespace fenrova
