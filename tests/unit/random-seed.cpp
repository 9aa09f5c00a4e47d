#include "boot/random-seed.hpp"

#include "unit/fixture.hpp"

namespace fenrova {
namespace {

const bytes OLD_SEED(32, 'S'), TOKEN(40, 'T');

// Also insists that no secret is in any block that goes back to the pool.
struct seed_machine : checked_machine {
    explicit seed_machine(const bytes &content = OLD_SEED) : file(esp.add(u"loader\\random-seed", content)) {
        memory.on_free = [](std::string_view block) {
            for (const char *secret : {"SSSS", "TTTT", "PPPP"})
                EXPECT_EQ(block.find(secret), block.npos) << secret;
            if (block.size() == 36)
                EXPECT_EQ(block, zeros(36));
        };
    }

    void set_previous(size_t size) {
        bytes table = le(size, 4) + bytes(size, 'P');
        set_table(LINUX_EFI_RANDOM_SEED_TABLE_GUID,
                  memcpy(xmalloc(table.size()), table.data(), table.size()));
    }

    void set_token(const bytes &token) { set_variable(loader_interface_guid, u"LoaderSystemToken", token); }
    EFI_STATUS refresh() { return process_random_seed(open_root().get()); }
    bytes table() const {
        return bytes_at(configuration_table_lookup(&LINUX_EFI_RANDOM_SEED_TABLE_GUID), 36);
    }

    fake_file &file;
};

} // namespace

// The expected seeds are from Python's hashlib.
TEST(random_seed, derives_two_seeds_from_every_input) {
    seed_machine m(bytes(100, 'S'));
    m.set_previous(16);
    m.add_rng();
    m.set_token(TOKEN);

    EXPECT_EQ(m.refresh(), EFI_SUCCESS);
    EXPECT_EQ(m.file.content,
              from_hex("b404adb3d2e102f0c5ceb2198359e991d00561badfc7d5db9b52182c3f34af7e") + zeros(68));
    EXPECT_EQ(m.table(),
              le(32, 4) + from_hex("85699129f4048c55933783c11229da47f99fab4c83be65f36a6cc86219c62ad6"));
    EXPECT_EQ(m.memory.pool.begin()->second.type, EfiACPIReclaimMemory);
}

TEST(random_seed, an_earlier_stages_seed_makes_up_for_everything_else) {
    seed_machine m;
    m.enable_secure_boot();
    m.set_previous(32);
    m.fail("GetNextMonotonicCount", EFI_DEVICE_ERROR);
    m.fail("GetTime", EFI_DEVICE_ERROR);

    EXPECT_EQ(m.refresh(), EFI_SUCCESS);
    EXPECT_EQ(m.file.content, from_hex("857b2e3064bf70804e806e149c878ce990fc4720b1c9d9dc5944020c60e1f51d"));
    EXPECT_EQ(m.calls["Write"], 1U);
}

TEST(random_seed, without_a_generator_it_takes_a_long_token_and_no_secure_boot) {
    const struct {
        std::optional<bytes> token;
        bool secure;
        EFI_STATUS status;
        bool refreshed;
        std::vector<std::string> log;
    } cases[] = {
        {TOKEN, false, EFI_SUCCESS, true, {}},
        {TOKEN, true, EFI_NOT_FOUND, false, {}},
        {{}, false, EFI_NOT_FOUND, false, {}},
        {TOKEN.substr(0, 31), false, EFI_SUCCESS, false, {}},
        {"", false, EFI_NOT_FOUND, false, {"acquire_system_token: System token too short, ignoring."}},
    };
    for (const auto &row : cases) {
        seed_machine m;
        m.set_previous(31);
        m.add_rng();
        m.fail("GetRNG", EFI_NOT_READY);
        if (row.token)
            m.set_token(*row.token);
        if (row.secure)
            m.enable_secure_boot();

        EXPECT_EQ(m.refresh(), row.status);
        EXPECT_EQ(m.file.content != OLD_SEED, row.refreshed);
        EXPECT_EQ(m.take_log(), row.log);
    }
}

TEST(random_seed, a_broken_generator_or_token_is_reported_and_survived) {
    seed_machine m;
    m.set_previous(32);
    m.add_rng();
    m.fail("GetRNG", EFI_DEVICE_ERROR);
    m.fail("GetVariable", EFI_DEVICE_ERROR);
    EXPECT_EQ(m.refresh(), EFI_SUCCESS);
    EXPECT_THAT(
        m.take_log(),
        ElementsAre("acquire_rng: Failed to acquire RNG data, proceeding without: Device error",
                    "acquire_system_token: Failed to read LoaderSystemToken EFI variable: Device error"));
}

TEST(random_seed, no_failure_hands_the_kernel_a_seed) {
    using setup = std::function<void(seed_machine &)>;
    auto failing = [](const char *service, size_t nth, EFI_STATUS status = EFI_DEVICE_ERROR) -> setup {
        return [=](seed_machine &m) { m.fail(service, status, nth); };
    };
    const std::tuple<setup, EFI_STATUS, std::string> cases[] = {
        {failing("Open", 1, EFI_NOT_FOUND), EFI_NOT_FOUND, ""},
        {failing("Open", 1, EFI_WRITE_PROTECTED), EFI_WRITE_PROTECTED, ""},
        {failing("Open", 1), EFI_DEVICE_ERROR, "Failed to open random seed file: "},
        {failing("GetInfo", 1), EFI_DEVICE_ERROR, "Failed to get file info for random seed: "},
        {[](seed_machine &m) { m.file.claimed_size = 31; }, EFI_INVALID_PARAMETER,
         "Random seed file is too short."},
        {[](seed_machine &m) { m.file.claimed_size = 32769; }, EFI_INVALID_PARAMETER,
         "Random seed file is too large."},
        {failing("Read", 1), EFI_DEVICE_ERROR, "Failed to read random seed file: "},
        {[](seed_machine &m) { m.file.claimed_size = 32768; }, EFI_PROTOCOL_ERROR,
         "Short read on random seed file."},
        {failing("SetPosition", 1), EFI_DEVICE_ERROR, "Failed to seek to beginning of random seed file: "},
        {failing("GetNextMonotonicCount", 1), EFI_DEVICE_ERROR, "Failed to acquire UEFI monotonic counter: "},
        {failing("SetPosition", 2), EFI_DEVICE_ERROR, "Failed to seek to offset of random seed file: "},
        {failing("SetPosition", 3), EFI_DEVICE_ERROR, "Failed to seek to beginning of random seed file: "},
        {failing("Write", 1), EFI_DEVICE_ERROR, "Failed to write random seed file: "},
        {failing("Write", 2), EFI_DEVICE_ERROR, "Failed to write random seed file: "},
        {[](seed_machine &m) { m.file.write_max = 31; }, EFI_PROTOCOL_ERROR,
         "Short write on random seed file."},
        {failing("Flush", 2), EFI_DEVICE_ERROR, "Failed to flush random seed file: "},
        {failing("AllocatePool", 5), EFI_DEVICE_ERROR, "Failed to allocate EFI table for random seed: "},
        {failing("InstallConfigurationTable", 1), EFI_DEVICE_ERROR,
         "Failed to install EFI table for random seed: "},
    };
    for (const auto &[prepare, status, message] : cases) {
        seed_machine m(bytes(48, 'S'));
        m.set_token(TOKEN);
        m.set_previous(31);
        prepare(m);

        EXPECT_EQ(m.refresh(), status) << message;
        EXPECT_EQ(bytes_at(configuration_table_lookup(&LINUX_EFI_RANDOM_SEED_TABLE_GUID), 35),
                  le(31, 4) + bytes(31, 'P'));
        EXPECT_EQ(m.file.content.size(), 48U);
        if (!message.empty())
            EXPECT_THAT(m.take_log(), ElementsAre(HasSubstr(message)));
    }
}

} // namespace fenrova
