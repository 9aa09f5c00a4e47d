#include "boot/secure-boot/enroll.hpp"

#include "boot/console/input.hpp"
#include "boot/efi-efivars.hpp"
#include "boot/efi-log.hpp"
#include "boot/util/directory.hpp"
#include "boot/util/firmware.hpp"
#include "boot/util/screen.hpp"
#include "boot/vmm/detect.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

constexpr const char *secure_boot_enroll_table[] = {"off", "manual", "if-safe", "force"};
constexpr const char *secure_boot_enroll_action_table[] = {"reboot", "shutdown"};

constexpr unsigned COUNTDOWN_SECONDS = 15;
constexpr uint64_t SECOND_USEC = 1'000'000;
constexpr uint64_t FAREWELL_USEC = 2 * SECOND_USEC;

// A key file begins with an EFI_TIME, then a WIN_CERTIFICATE whose first field is `dwLength`.
constexpr size_t CERTIFICATE_LENGTH_OFFSET = sizeof(EFI_TIME);
constexpr uint32_t EMPTY_CERTIFICATE_LENGTH = 24;

struct key_file {
    const char16_t *variable;
    const char16_t *file_name;
    const EFI_GUID *vendor;
    bool required;
    pool_buffer buffer;
};

// EFI_TIMEOUT when nobody objected, and EFI_SUCCESS when a key was pressed.
EFI_STATUS count_down() {
    print_with_status(EFI_SUCCESS,
                      "Warning: Enrolling custom Secure Boot keys might soft-brick your machine!\n");

    for (unsigned seconds = COUNTDOWN_SECONDS;;) {
        print_with_status(EFI_SUCCESS, "\rEnrolling in %2u s, press any key to abort.", seconds);

        auto status = console_key_read(nullptr, SECOND_USEC);
        if (status == EFI_SUCCESS)
            return status;
        if (status != EFI_TIMEOUT && status != EFI_NOT_READY)
            return log_error(status, "Error waiting for user input to enroll Secure Boot keys: %m");
        if (status == EFI_TIMEOUT && seconds-- == 0)
            break;
    }

    print_with_status(EFI_SUCCESS, "\n");
    return EFI_TIMEOUT;
}

bool is_unsigned_platform_key(const key_file *sb_var) {
    if (strncmp16(sb_var->variable, u"PK") != 0 ||
        sb_var->buffer.size <= CERTIFICATE_LENGTH_OFFSET + sizeof(le32))
        return false;

    const auto *dwLength = record_at<le32>(sb_var->buffer.view(), CERTIFICATE_LENGTH_OFFSET);
    ASSERT_AS(dwLength, "sb_var->buffer");
    return *dwLength <= EMPTY_CERTIFICATE_LENGTH;
}

EFI_STATUS enable_custom_mode() {
    if (efivar_is_true(&EFI_CUSTOM_MODE_ENABLE_GUID, u"CustomMode"))
        return EFI_SUCCESS;

    // Not through our setters, which would let the operating system switch verification off as well.
    constexpr uint32_t ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    constexpr uint8_t ON = 1;
    if (auto status =
            RT->SetVariable(u"CustomMode", &EFI_CUSTOM_MODE_ENABLE_GUID, ATTRIBUTES, sizeof(ON), &ON);
        status != EFI_SUCCESS)
        return log_error(status, "Failed to enable custom mode: %m");

    print_with_status(EFI_SUCCESS, "Custom mode enabled.\n");
    return EFI_SUCCESS;
}

EFI_STATUS enroll_keys(EFI_FILE_PROTOCOL *dir, const char16_t *path) {
    // The platform key comes last, because writing it ends setup mode.
    key_file keys[] = {
        {u"db", u"db.auth", &EFI_IMAGE_SECURITY_DATABASE_GUID, true, {}},
        {u"dbx", u"dbx.auth", &EFI_IMAGE_SECURITY_DATABASE_GUID, false, {}},
        {u"KEK", u"KEK.auth", &EFI_GLOBAL_VARIABLE, true, {}},
        {u"PK", u"PK.auth", &EFI_GLOBAL_VARIABLE, true, {}},
    };

    bool need_custom_mode = false;
    for (key_file &key : keys) {
        // Optional is not the same as unreadable: a revocation list that is there must not be dropped.
        auto status = file_read(dir, key.file_name, 0, 0, &key.buffer);
        if (status != EFI_SUCCESS && (key.required || status != EFI_NOT_FOUND))
            return log_error(status, "Failed to read file %ls\\%ls: %m", path, key.file_name);

        if (is_unsigned_platform_key(&key)) {
            print_with_status(EFI_SUCCESS, "PK is not signed (need custom mode).\n");
            need_custom_mode = true;
        }
    }

    if (need_custom_mode)
        if (auto status = enable_custom_mode(); status != EFI_SUCCESS)
            return status;

    constexpr uint32_t FLAGS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
    for (const key_file &key : keys) {
        if (!key.buffer.data)
            continue;
        if (auto status =
                efivar_set_raw(key.vendor, key.variable, key.buffer.data.get(), key.buffer.size, FLAGS);
            status != EFI_SUCCESS)
            return log_error(status, "Failed to write %ls secure boot variable: %m", key.variable);
    }
    return EFI_SUCCESS;
}

[[noreturn]] void reset_machine(secure_boot_enroll_action action) {
    bool shutdown = action == ENROLL_ACTION_SHUTDOWN;
    if (shutdown) {
        print_with_status(EFI_SUCCESS,
                          "Custom Secure Boot keys successfully enrolled, powering off the system now!\n");
    } else {
        ASSERT(action == ENROLL_ACTION_REBOOT);
        print_with_status(EFI_SUCCESS,
                          "Custom Secure Boot keys successfully enrolled, rebooting the system now!\n");
    }

    (void) console_key_read(nullptr, FAREWELL_USEC);
    RT->ResetSystem(shutdown ? EfiResetShutdown : EfiResetCold, EFI_SUCCESS, 0, nullptr);
    ASSERT_NOT_REACHED();
}

} // namespace

const char *secure_boot_enroll_to_string(secure_boot_enroll i) {
    ASSERT_AS(static_cast<unsigned>(i) < count_of(secure_boot_enroll_table),
              "i >= 0 && i < (secure_boot_enroll) ELEMENTSOF(secure_boot_enroll_table)");
    return secure_boot_enroll_table[i];
}

const char *secure_boot_enroll_action_to_string(secure_boot_enroll_action i) {
    ASSERT_AS(static_cast<unsigned>(i) < count_of(secure_boot_enroll_action_table),
              "i >= 0 && i < (secure_boot_enroll_action) ELEMENTSOF(secure_boot_enroll_action_table)");
    return secure_boot_enroll_action_table[i];
}

EFI_STATUS secure_boot_enroll_at(EFI_FILE_PROTOCOL *root_dir, const char16_t *path, bool force,
                                 secure_boot_enroll_action action) {
    ASSERT(root_dir);
    ASSERT(path);

    clear_screen_attr(EFI_LIGHTGRAY);

    // Real hardware may need option ROMs that only the vendor's keys let run. A virtual one is easily reset.
    bool is_safe = running_in_hypervisor();
    if (!is_safe && !force)
        return EFI_SUCCESS;

    print_with_status(EFI_SUCCESS, "Enrolling secure boot keys from directory: %ls\n", path);
    if (!is_safe)
        if (auto status = count_down(); status != EFI_TIMEOUT)
            return status;

    owned_file dir;
    if (auto status = open_directory(root_dir, path, &dir); status != EFI_SUCCESS)
        return log_error(status, "Failed to open keys directory %ls: %m", path);
    if (auto status = enroll_keys(dir.get(), path); status != EFI_SUCCESS)
        return status;

    reset_machine(action);
}

} // namespace fenrova
