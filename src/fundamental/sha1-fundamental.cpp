#include "fundamental/sha1-fundamental.hpp"

#include "fundamental/arithmetic.hpp"
#include "fundamental/bytes.hpp"

namespace fenrova {
namespace {

constexpr uint32_t INITIAL_HASH[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
constexpr uint32_t ROUND_CONSTANTS[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};
constexpr size_t STEPS_PER_ROUND = 20;

uint64_t bits_fed(const sha1_context *ctx) {
    return uint64_t{ctx->bit_count[1]} << 32 | ctx->bit_count[0];
}

size_t bytes_waiting(const sha1_context *ctx) {
    return ctx->bit_count[0] / 8 % SHA1_BLOCK_SIZE;
}

constexpr uint32_t round_function(size_t round, uint32_t b, uint32_t c, uint32_t d) {
    if (round == 0)
        return (b & c) ^ (~b & d);
    return round == 2 ? (b & c) ^ (b & d) ^ (c & d) : b ^ c ^ d;
}

// Step T and all that follow it, which the compiler lays out as straight-line code. The schedule is kept
// as a ring of its latest sixteen words.
template <size_t T>
[[gnu::always_inline]] inline void run_steps(uint32_t state[5], uint32_t w[16], uint32_t a, uint32_t b,
                                             uint32_t c, uint32_t d, uint32_t e) {
    constexpr size_t ROUND = T / STEPS_PER_ROUND;

    if constexpr (ROUND == count_of(ROUND_CONSTANTS)) {
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    } else {
        if constexpr (T >= 16)
            w[T % 16] =
                __builtin_rotateleft32(w[(T - 3) % 16] ^ w[(T - 8) % 16] ^ w[(T - 14) % 16] ^ w[T % 16], 1);

        uint32_t next = __builtin_rotateleft32(a, 5) + round_function(ROUND, b, c, d) + e +
                        ROUND_CONSTANTS[ROUND] + w[T % 16];
        run_steps<T + 1>(state, w, next, a, __builtin_rotateleft32(b, 30), c, d);
    }
}

} // namespace

void sha1_compress_block(uint32_t state[5], const uint8_t block[SHA1_BLOCK_SIZE]) {
    uint32_t schedule[16];
    for (size_t t = 0; t < count_of(schedule); t++)
        schedule[t] = reinterpret_cast<const be32 *>(block)[t];

    run_steps<0>(state, schedule, state[0], state[1], state[2], state[3], state[4]);
}

void sha1_init_ctx(sha1_context *ctx) {
    copy_bytes(ctx->hash_state, INITIAL_HASH, sizeof(INITIAL_HASH));
    ctx->bit_count[0] = ctx->bit_count[1] = 0;
}

void sha1_process_bytes(const void *data, size_t len, sha1_context *ctx) {
    const auto *input = static_cast<const uint8_t *>(data);
    while (len > 0) {
        size_t waiting = bytes_waiting(ctx), taken = min(len, SHA1_BLOCK_SIZE - waiting);
        if (taken < SHA1_BLOCK_SIZE)
            copy_bytes(ctx->block + waiting, input, taken);
        if (waiting + taken == SHA1_BLOCK_SIZE)
            sha1_compress_block(ctx->hash_state, waiting > 0 ? ctx->block : input);
        input += taken;
        len -= taken;

        uint64_t bits = bits_fed(ctx) + taken * 8;
        ctx->bit_count[0] = static_cast<uint32_t>(bits);
        ctx->bit_count[1] = static_cast<uint32_t>(bits >> 32);
    }
}

uint8_t *sha1_finalize_ctx(sha1_context *ctx, uint8_t digest[SHA1_DIGEST_SIZE]) {
    constexpr uint8_t END_MARK = 0x80, ZERO = 0;

    be64 bits = bits_fed(ctx);
    sha1_process_bytes(&END_MARK, 1, ctx);
    while (bytes_waiting(ctx) != SHA1_BLOCK_SIZE - sizeof(bits))
        sha1_process_bytes(&ZERO, 1, ctx);
    sha1_process_bytes(&bits, sizeof(bits), ctx);

    for (size_t i = 0; i < count_of(ctx->hash_state); i++)
        reinterpret_cast<be32 *>(digest)[i] = ctx->hash_state[i];
    wipe(ctx, sizeof(*ctx));
    return digest;
}

} // namespace fenrova
