// SHA-256 as in FIPS 180-4: init, feed any number of times, finalize.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fenrova {

constexpr size_t SHA256_DIGEST_SIZE = 32;
constexpr size_t SHA256_BLOCK_SIZE = 64;

struct sha256_context {
    uint32_t hash_state[8];
    uint64_t byte_count; // compressed so far, so without the pending bytes
    uint32_t pending_len;
    alignas(8) uint8_t pending[2 * SHA256_BLOCK_SIZE]; // the padding can spill into a second block
};

void sha256_init_ctx(sha256_context *ctx);
void sha256_process_bytes(const void *buffer, size_t len, sha256_context *ctx);

// Both return `out`. The context keeps input: whoever hashed a secret wipes it.
uint8_t *sha256_finalize_ctx(sha256_context *ctx, uint8_t out[SHA256_DIGEST_SIZE]);
uint8_t *sha256_oneshot(const void *buffer, size_t len, uint8_t out[SHA256_DIGEST_SIZE]);

} // namespace fenrova
