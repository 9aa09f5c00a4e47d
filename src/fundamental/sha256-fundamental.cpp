#include "fundamental/sha256-fundamental.hpp"

#include "fundamental/arithmetic.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {
namespace {

constexpr uint32_t INITIAL_HASH[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint8_t PADDING[SHA256_BLOCK_SIZE] = {0x80};

uint32_t rotate_right(uint32_t word, unsigned bits) {
    return __builtin_rotateright32(word, bits);
}

void compress(uint32_t state[8], const be32 block[16]) {
    uint32_t schedule[64];
    for (size_t t = 0; t < 16; t++)
        schedule[t] = block[t];
    for (size_t t = 16; t < 64; t++) {
        uint32_t x = schedule[t - 15], y = schedule[t - 2];
        schedule[t] = schedule[t - 16] + (rotate_right(x, 7) ^ rotate_right(x, 18) ^ (x >> 3)) +
                      schedule[t - 7] + (rotate_right(y, 17) ^ rotate_right(y, 19) ^ (y >> 10));
    }

    uint32_t work[8];
    copy_bytes(work, state, sizeof(work));
    auto &[a, b, c, d, e, f, g, h] = work;
    for (size_t t = 0; t < 64; t++) {
        uint32_t t1 = h + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) +
                      ((e & f) ^ (~e & g)) + ROUND_CONSTANTS[t] + schedule[t];
        uint32_t t2 =
            (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        for (size_t i = 7; i > 0; i--)
            work[i] = work[i - 1];
        e += t1;
        a = t1 + t2;
    }
    for (size_t i = 0; i < 8; i++)
        state[i] += work[i];

    // These hold the input and most of the result, and no caller can reach them.
    wipe(schedule, sizeof(schedule));
    wipe(work, sizeof(work));
}

// `len` is a multiple of the block size.
void sha256_process_block(const uint8_t *buffer, size_t len, sha256_context *ctx) {
    ASSERT(ctx);

    ctx->byte_count += len;
    for (size_t offset = 0; offset < len; offset += SHA256_BLOCK_SIZE)
        compress(ctx->hash_state, record_at<be32>({buffer, len}, offset, 16));
}

void add_pending(const void *bytes, size_t len, sha256_context *ctx) {
    copy_bytes(ctx->pending + ctx->pending_len, bytes, len);
    ctx->pending_len += static_cast<uint32_t>(len);
}

} // namespace

void sha256_init_ctx(sha256_context *ctx) {
    ASSERT(ctx);

    copy_bytes(ctx->hash_state, INITIAL_HASH, sizeof(INITIAL_HASH));
    ctx->byte_count = 0;
    ctx->pending_len = 0;
}

void sha256_process_bytes(const void *buffer, size_t len, sha256_context *ctx) {
    ASSERT(buffer);
    ASSERT(ctx);

    const auto *input = static_cast<const uint8_t *>(buffer);
    while (len > 0) {
        size_t taken = min(len, SHA256_BLOCK_SIZE - ctx->pending_len);
        if (taken == SHA256_BLOCK_SIZE)
            sha256_process_block(input, taken, ctx);
        else
            add_pending(input, taken, ctx);
        input += taken;
        len -= taken;

        if (ctx->pending_len == SHA256_BLOCK_SIZE) {
            sha256_process_block(ctx->pending, SHA256_BLOCK_SIZE, ctx);
            ctx->pending_len = 0;
        }
    }
}

uint8_t *sha256_finalize_ctx(sha256_context *ctx, uint8_t out[SHA256_DIGEST_SIZE]) {
    be64 bits = (ctx->byte_count + ctx->pending_len) * 8;
    add_pending(PADDING, 1 + padding_to(ctx->pending_len + 1 + sizeof(bits), SHA256_BLOCK_SIZE), ctx);
    add_pending(&bits, sizeof(bits), ctx);
    sha256_process_block(ctx->pending, ctx->pending_len, ctx);
    ctx->pending_len = 0;

    for (size_t i = 0; i < count_of(ctx->hash_state); i++)
        reinterpret_cast<be32 *>(out)[i] = ctx->hash_state[i];
    return out;
}

uint8_t *sha256_oneshot(const void *buffer, size_t len, uint8_t out[SHA256_DIGEST_SIZE]) {
    sha256_context ctx;
    sha256_init_ctx(&ctx);
    sha256_process_bytes(buffer, len, &ctx);
    return sha256_finalize_ctx(&ctx, out);
}

} // namespace fenrova
