// SHA-1 as in FIPS 180-4. It names hardware and protects nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fenrova {

constexpr size_t SHA1_DIGEST_SIZE = 20;
constexpr size_t SHA1_BLOCK_SIZE = 64;

struct sha1_context {
    uint32_t hash_state[5];
    uint32_t bit_count[2]; // the low word first
    uint8_t block[SHA1_BLOCK_SIZE];
};

void sha1_init_ctx(sha1_context *ctx);
void sha1_process_bytes(const void *data, size_t len, sha1_context *ctx);
void sha1_compress_block(uint32_t state[5], const uint8_t block[SHA1_BLOCK_SIZE]);

// Returns `digest`, and leaves the context zeroed.
uint8_t *sha1_finalize_ctx(sha1_context *ctx, uint8_t digest[SHA1_DIGEST_SIZE]);

} // namespace fenrova
