#include "boot/random-seed.hpp"

#include "boot/efi-efivars.hpp"
#include "boot/efi-log.hpp"
#include "boot/secure-boot/state.hpp"
#include "boot/util/file.hpp"
#include "boot/util/firmware.hpp"
#include "efi/rng.hpp"
#include "fundamental/sha256-fundamental.hpp"

namespace fenrova {
namespace {

constexpr char HASH_LABEL[] = "fenrova-boot random seed label v1";
constexpr size_t SEED_SIZE = SHA256_DIGEST_SIZE;
constexpr size_t SEED_FILE_SIZE_MAX = 32768;
constexpr uint8_t PURPOSE_FILE = 0, PURPOSE_TABLE = 1;

struct random_seed_table {
    le32 seed_size;
    uint8_t seed[];
};
static_assert(sizeof(random_seed_table) == 4);

// Everything secret lives in one of these two, so no way out can forget to wipe it.
template <typename T>
struct secret {
    T value = {};
    ~secret() { wipe(&value, sizeof(value)); }
};

struct secret_buffer {
    pool_buffer value;
    ~secret_buffer() { wipe(value.data.get(), value.size); }
};

using seed = secret<uint8_t[SEED_SIZE]>;

void discard_table(random_seed_table *table) {
    wipe(table, sizeof(*table) + table->seed_size);
    pool_free(table);
}

using owned_table = owner<random_seed_table, discard_table>;

// With its length first, so that no two lists of inputs hash alike.
void mix(sha256_context *hash, iovec input) {
    le64 length = input.length;
    sha256_process_bytes(&length, sizeof(length), hash);
    if (input.length > 0)
        sha256_process_bytes(input.start, input.length, hash);
}

void derive_seed(const seed &key, uint8_t purpose, uint8_t ret[SEED_SIZE]) {
    secret<sha256_context> hash;
    sha256_init_ctx(&hash.value);
    sha256_process_bytes(key.value, sizeof(key.value), &hash.value);
    sha256_process_bytes(&purpose, sizeof(purpose), &hash.value);
    sha256_finalize_ctx(&hash.value, ret);
}

// Mixes in the generator's bytes, or their absence. False without them.
bool acquire_rng(sha256_context *hash) {
    seed random;
    auto *rng = find_protocol<EFI_RNG_PROTOCOL>();
    auto status = rng ? rng->GetRNG(rng, nullptr, sizeof(random.value), random.value) : EFI_NOT_READY;
    if (status != EFI_SUCCESS && status != EFI_NOT_READY)
        (void) log_warning(status, "Failed to acquire RNG data, proceeding without: %m");

    mix(hash, {random.value, status == EFI_SUCCESS ? sizeof(random.value) : 0});
    return status == EFI_SUCCESS;
}

// The token sets this machine apart from others that were installed from the same disk image.
EFI_STATUS acquire_system_token(secret_buffer *ret) {
    auto status = efivar_get_raw(&loader_interface_guid, u"LoaderSystemToken", &ret->value);
    if (status == EFI_NOT_FOUND)
        return status;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to read LoaderSystemToken EFI variable: %m");
    if (ret->value.size == 0)
        return log_error(EFI_NOT_FOUND, "System token too short, ignoring.");
    return EFI_SUCCESS;
}

EFI_STATUS rewind(EFI_FILE_PROTOCOL *file) {
    if (auto status = file->SetPosition(file, 0); status != EFI_SUCCESS)
        return log_error(status, "Failed to seek to beginning of random seed file: %m");
    return EFI_SUCCESS;
}

EFI_STATUS open_seed_file(EFI_FILE_PROTOCOL *root_dir, owned_file *ret, size_t *ret_size) {
    auto status =
        open_file(root_dir, u"\\loader\\random-seed", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0, ret);
    if (status == EFI_NOT_FOUND || status == EFI_WRITE_PROTECTED)
        return status;
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to open random seed file: %m");

    pool_ptr<EFI_FILE_INFO> info;
    status = get_file_info(ret->get(), &info, nullptr);
    if (status != EFI_SUCCESS)
        return log_error(status, "Failed to get file info for random seed: %m");
    if (info->FileSize < SEED_SIZE)
        return log_error(EFI_INVALID_PARAMETER, "Random seed file is too short.");
    if (info->FileSize > SEED_FILE_SIZE_MAX)
        return log_error(EFI_INVALID_PARAMETER, "Random seed file is too large.");

    *ret_size = info->FileSize;
    return EFI_SUCCESS;
}

EFI_STATUS mix_seed_file(sha256_context *hash, EFI_FILE_PROTOCOL *file, size_t size) {
    secret_buffer content = {{xnew<uint8_t>(size), size}};
    if (auto status = file->Read(file, &size, content.value.data.get()); status != EFI_SUCCESS)
        return log_error(status, "Failed to read random seed file: %m");
    if (size != content.value.size)
        return log_error(EFI_PROTOCOL_ERROR, "Short read on random seed file.");

    mix(hash, content.value.view());
    return rewind(file);
}

// These tell two boots apart even on a disk that has been rolled back.
EFI_STATUS mix_counter_and_time(sha256_context *hash, bool seeded) {
    uint64_t count = 0;
    if (auto status = BS->GetNextMonotonicCount(&count); status != EFI_SUCCESS) {
        if (!seeded)
            return log_error(status, "Failed to acquire UEFI monotonic counter: %m");
        count = 0;
    }
    mix(hash, {&count, sizeof(count)});

    EFI_TIME now = {};
    bool has_time = RT->GetTime(&now, nullptr) == EFI_SUCCESS;
    mix(hash, {&now, has_time ? sizeof(now) : 0});
    return EFI_SUCCESS;
}

EFI_STATUS write_and_flush(EFI_FILE_PROTOCOL *file, iovec bytes) {
    size_t written = bytes.length;
    if (auto status = file->Write(file, &written, bytes.start); status != EFI_SUCCESS)
        return log_error(status, "Failed to write random seed file: %m");
    if (written != bytes.length)
        return log_error(EFI_PROTOCOL_ERROR, "Short write on random seed file.");
    if (auto status = file->Flush(file); status != EFI_SUCCESS)
        return log_error(status, "Failed to flush random seed file: %m");
    return EFI_SUCCESS;
}

// Overwritten rather than truncated, which would leave the old seed on the disk and rewrite the FAT.
EFI_STATUS zero_file_tail(EFI_FILE_PROTOCOL *file, size_t tail_size) {
    if (auto status = file->SetPosition(file, SEED_SIZE); status != EFI_SUCCESS)
        return log_error(status, "Failed to seek to offset of random seed file: %m");

    auto zeros = xnew<uint8_t>(tail_size);
    memset(zeros.get(), 0, tail_size);
    if (auto status = write_and_flush(file, {zeros.get(), tail_size}); status != EFI_SUCCESS)
        return status;
    return rewind(file);
}

EFI_STATUS rewrite_seed_file(EFI_FILE_PROTOCOL *file, size_t size, const seed &key) {
    if (size > SEED_SIZE)
        if (auto status = zero_file_tail(file, size - SEED_SIZE); status != EFI_SUCCESS)
            return status;

    seed file_seed;
    derive_seed(key, PURPOSE_FILE, file_seed.value);
    return write_and_flush(file, {file_seed.value, sizeof(file_seed.value)});
}

EFI_STATUS install_seed_table(const seed &key, random_seed_table *previous) {
    void *memory = nullptr;
    if (auto status = BS->AllocatePool(EfiACPIReclaimMemory, sizeof(random_seed_table) + SEED_SIZE, &memory);
        status != EFI_SUCCESS)
        return log_error(status, "Failed to allocate EFI table for random seed: %m");

    owned_table table(static_cast<random_seed_table *>(memory));
    table->seed_size = SEED_SIZE;
    derive_seed(key, PURPOSE_TABLE, table->seed);
    if (auto status = BS->InstallConfigurationTable(&LINUX_EFI_RANDOM_SEED_TABLE_GUID, memory);
        status != EFI_SUCCESS)
        return log_error(status, "Failed to install EFI table for random seed: %m");

    // The firmware has the new table now, and the one that it replaces is ours to discard.
    (void) table.release();
    if (previous)
        discard_table(previous);
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS process_random_seed(EFI_FILE_PROTOCOL *root_dir) {
    ASSERT(root_dir);

    secret<sha256_context> context;
    sha256_context *hash = &context.value;
    sha256_init_ctx(hash);
    sha256_process_bytes(HASH_LABEL, sizeof(HASH_LABEL) - 1, hash);

    auto *previous =
        static_cast<random_seed_table *>(configuration_table_lookup(&LINUX_EFI_RANDOM_SEED_TABLE_GUID));
    iovec previous_seed = previous ? iovec{previous->seed, previous->seed_size} : iovec{};
    mix(hash, previous_seed);
    bool seeded = acquire_rng(hash) || previous_seed.length >= SEED_SIZE;

    // Anyone can write the file, so under Secure Boot it must not be what the kernel's entropy rests on.
    if (!seeded && secure_boot_active())
        return EFI_NOT_FOUND;

    secret_buffer token;
    if (auto status = acquire_system_token(&token); !seeded && token.value.size < SEED_SIZE)
        return status;
    mix(hash, token.value.view());

    owned_file file;
    size_t file_size = 0;
    if (auto status = open_seed_file(root_dir, &file, &file_size); status != EFI_SUCCESS)
        return status;
    if (auto status = mix_seed_file(hash, file.get(), file_size); status != EFI_SUCCESS)
        return status;
    if (auto status = mix_counter_and_time(hash, seeded); status != EFI_SUCCESS)
        return status;

    seed key;
    sha256_finalize_ctx(hash, key.value);

    // The file comes first: the kernel must never get a seed that the next boot could get again.
    if (auto status = rewrite_seed_file(file.get(), file_size, key); status != EFI_SUCCESS)
        return status;
    return install_seed_table(key, previous);
}

} // namespace fenrova
