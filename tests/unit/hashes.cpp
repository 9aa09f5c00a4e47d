#include "fundamental/sha1-fundamental.hpp"
#include "fundamental/sha256-fundamental.hpp"
#include "unit/fixture.hpp"

namespace fenrova {

// The examples that NIST publishes for FIPS 180, and two lengths at the edge of the padding from coreutils.
TEST(hashes, known_digests_however_the_message_is_split) {
    const std::tuple<bytes, const char *, const char *> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {bytes(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {bytes(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a",
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {bytes(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
         "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    };
    for (const auto &[message, sha1, sha256] : cases) {
        uint8_t digest[32];
        EXPECT_EQ(bytes_at(sha256_oneshot(message.data(), message.size(), digest), 32), from_hex(sha256));

        for (size_t step : {7, 64, 131}) {
            sha1_context short_hash;
            sha256_context long_hash;
            sha1_init_ctx(&short_hash);
            sha256_init_ctx(&long_hash);
            for (size_t done = 0; done < message.size(); done += step) {
                sha1_process_bytes(&message[done], min(step, message.size() - done), &short_hash);
                sha256_process_bytes(&message[done], min(step, message.size() - done), &long_hash);
            }
            EXPECT_EQ(bytes_at(sha1_finalize_ctx(&short_hash, digest), 20), from_hex(sha1));
            EXPECT_EQ(bytes_at(sha256_finalize_ctx(&long_hash, digest), 32), from_hex(sha256));
            EXPECT_EQ(bytes_of(short_hash), zeros(sizeof(short_hash)));
        }
    }
}

} // namespace fenrova
