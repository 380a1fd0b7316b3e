// Argon2id (version 1.3, one lane) for the web page, as WebAssembly with 128-bit SIMD: the
// derivation that libsodium's crypto_pwhash makes on the desktop, byte for byte, at close to its
// native speed. Freestanding: no C library, the memory is the module's own and grows on demand.
//
// The page writes the input at the address input(size) returns, the salt at salt(), calls
// derive() and reads the key at output(). Every byte derived from the input is wiped before
// derive() returns.

#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

// Lists the function in the module's exports under its own name, which also keeps the linker from
// dropping it although no C code calls it.
#define EXPORT(name) __attribute__((export_name(#name)))

enum {
    kBlockBytes = 1024,
    kBlockVectors = kBlockBytes / 16,
    kSyncPoints = 4,
    kAddressesInBlock = 128,
    kPrehashBytes = 64,
    kSaltBytes = 16,
    kMaxOutputBytes = 64,
    kPageBytes = 65536,
};

// One Argon2 block: 1024 bytes, handled as 64 vectors or as 128 words of 64 bits, two to a vector
// with the lower-numbered word in lane 0.
typedef struct
{
    v128_t v[kBlockVectors];
} Block;

// Set by the linker where the free memory begins. Only its address has a meaning; there is no
// variable behind it.
extern unsigned char __heap_base;

static unsigned char saltBytes[kSaltBytes];
static unsigned char outputBytes[kMaxOutputBytes];

// ---- BLAKE2b, for the prehash and the variable-length hash H'

typedef struct
{
    uint64_t h[8];
    // Bytes hashed so far, counted just before each compression. It is the low half of BLAKE2b's
    // 128-bit counter.
    uint64_t t;
    unsigned char buffer[128];
    // From 0 to 128. A full buffer is a normal resting state, because it may turn out to be the
    // last block.
    size_t filled;
    size_t outBytes;
} Blake2b;

static const uint64_t kIv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Row r gives the order in which round r takes the message words, two for each G. Rounds 10 and 11
// use the first two rows again, so those are repeated here.
static const unsigned char kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

// n must be from 1 to 63: with 0 or 64 one of the shifts would be by the full width, which C
// leaves undefined.
static uint64_t rotr64(uint64_t x, unsigned n)
{
    return (x >> n) | (x << (64 - n));
}

static uint64_t load64(const unsigned char *p)
{
    uint64_t x;
    __builtin_memcpy(&x, p, 8); // WebAssembly is little-endian
    return x;
}

static void store32(unsigned char *p, uint32_t x)
{
    __builtin_memcpy(p, &x, 4);
}

// Mixes one 128-byte block into the state. The caller must already have added the block's bytes to
// s->t, and may set `last` for the final block only.
static void compress(Blake2b *s, const unsigned char *block, int last)
{
    uint64_t m[16], v[16];
    for (int i = 0; i < 16; ++i)
        m[i] = load64(block + 8 * i);
    for (int i = 0; i < 8; ++i) {
        v[i] = s->h[i];
        v[i + 8] = kIv[i];
    }
    // v[13] would take the counter's high half, which is zero with a 64-bit count, so it stays as
    // it is.
    v[12] ^= s->t;
    if (last)
        v[14] = ~v[14];
// Mixes four state words with the two message words that round r assigns to step i: for r = 1 and
// i = 0 these are m[14] and m[10].
#define G(r, i, a, b, c, d)                                                                        \
    do {                                                                                           \
        a = a + b + m[kSigma[r][2 * i]];                                                           \
        d = rotr64(d ^ a, 32);                                                                     \
        c = c + d;                                                                                 \
        b = rotr64(b ^ c, 24);                                                                     \
        a = a + b + m[kSigma[r][2 * i + 1]];                                                       \
        d = rotr64(d ^ a, 16);                                                                     \
        c = c + d;                                                                                 \
        b = rotr64(b ^ c, 63);                                                                     \
    } while (0)
    for (int r = 0; r < 12; ++r) {
        // The first four steps work on the columns of the 4x4 state, the next four on its
        // diagonals, so each round spreads every word across the state.
        G(r, 0, v[0], v[4], v[8], v[12]);
        G(r, 1, v[1], v[5], v[9], v[13]);
        G(r, 2, v[2], v[6], v[10], v[14]);
        G(r, 3, v[3], v[7], v[11], v[15]);
        G(r, 4, v[0], v[5], v[10], v[15]);
        G(r, 5, v[1], v[6], v[11], v[12]);
        G(r, 6, v[2], v[7], v[8], v[13]);
        G(r, 7, v[3], v[4], v[9], v[14]);
    }
#undef G
    for (int i = 0; i < 8; ++i)
        s->h[i] ^= v[i] ^ v[i + 8];
    __builtin_memset(m, 0, sizeof m);
    __builtin_memset(v, 0, sizeof v);
}

static void blake2bInit(Blake2b *s, size_t outBytes)
{
    for (int i = 0; i < 8; ++i)
        s->h[i] = kIv[i];
    // The first word of BLAKE2b's parameter block: digest length in the low byte, key length 0,
    // fanout 1 and depth 1. A 64-byte digest gives 0x01010040. The length is thus part of the
    // hash, and a shorter digest is not a prefix of a longer one.
    s->h[0] ^= 0x01010000ULL | outBytes;
    s->t = 0;
    s->filled = 0;
    s->outBytes = outBytes;
}

// Fills the buffer and compresses it only when more bytes arrive. 128 bytes leave it full and
// uncompressed; 129 compress it once and leave one byte. A size of 0 changes nothing.
static void blake2bUpdate(Blake2b *s, const unsigned char *in, size_t size)
{
    while (size > 0) {
        if (s->filled == 128) { // only compressed once more input follows: the last is final
            s->t += 128;
            compress(s, s->buffer, 0);
            s->filled = 0;
        }
        size_t take = 128 - s->filled;
        if (take > size)
            take = size;
        __builtin_memcpy(s->buffer + s->filled, in, take);
        s->filled += take;
        in += take;
        size -= take;
    }
}

static void blake2bUpdate32(Blake2b *s, uint32_t x)
{
    unsigned char bytes[4];
    store32(bytes, x);
    blake2bUpdate(s, bytes, 4);
}

// Pads with zeros, which the counter leaves out, and writes outBytes bytes. It clears the state,
// so blake2bInit() must come before any further use. `out` may be a buffer that was hashed, since
// its bytes have been taken in by then.
static void blake2bFinal(Blake2b *s, unsigned char *out)
{
    s->t += s->filled;
    __builtin_memset(s->buffer + s->filled, 0, 128 - s->filled);
    compress(s, s->buffer, 1);
    unsigned char bytes[64];
    __builtin_memcpy(bytes, s->h, 64);
    __builtin_memcpy(out, bytes, s->outBytes);
    __builtin_memset(bytes, 0, sizeof bytes);
    __builtin_memset(s, 0, sizeof *s);
}

// H' of the input, `size` bytes long.
static void longHash(unsigned char *out, size_t size, const unsigned char *in, size_t inSize)
{
    Blake2b s;
    // Up to 64 bytes are a single BLAKE2b digest of that very length. Longer outputs are a chain
    // of 64-byte digests, each the hash of the one before.
    blake2bInit(&s, size <= 64 ? size : 64);
    blake2bUpdate32(&s, (uint32_t)size);
    blake2bUpdate(&s, in, inSize);
    if (size <= 64) {
        blake2bFinal(&s, out);
        return;
    }
    unsigned char v[64];
    blake2bFinal(&s, v);
    // Each digest but the last gives only its first half. For 1024 bytes that is 32 here, 29 times
    // 32 in the loop, and a last digest of 64.
    __builtin_memcpy(out, v, 32);
    out += 32;
    size -= 32;
    while (size > 64) {
        blake2bInit(&s, 64);
        blake2bUpdate(&s, v, 64);
        blake2bFinal(&s, v);
        __builtin_memcpy(out, v, 32);
        out += 32;
        size -= 32;
    }
    // Between 33 and 64 bytes remain here, so one digest of exactly that length completes the
    // output and is used whole.
    blake2bInit(&s, size);
    blake2bUpdate(&s, v, 64);
    blake2bFinal(&s, out);
    __builtin_memset(v, 0, sizeof v);
}

// ---- The compression function G, two 64-bit words to a vector

#define ROTR32(x) wasm_i32x4_shuffle(x, x, 1, 0, 3, 2)
// Rotations by whole bytes are byte shuffles within each word: with little-endian words, byte 3
// moves to byte 0 for a rotation by 24.
#define ROTR24(x) wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10)
#define ROTR16(x) wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9)
// Right by 63 is left by 1: x + x shifts left by one, and the shift by 63 brings the lost top bit
// round to the bottom.
#define ROTR63(x) wasm_v128_xor(wasm_u64x2_shr(x, 63), wasm_i64x2_add(x, x))

// x + y + 2 * lo(x) * lo(y) on two pairs of vectors at once: the low halves of both are
// gathered into one vector, so the multiplications need half the shuffles.
#define BLAMKA2(x0, y0, x1, y1)                                                                    \
    do {                                                                                           \
        const v128_t sx = wasm_i32x4_shuffle(x0, x1, 0, 2, 4, 6);                                  \
        const v128_t sy = wasm_i32x4_shuffle(y0, y1, 0, 2, 4, 6);                                  \
        const v128_t p0 = wasm_u64x2_extmul_low_u32x4(sx, sy);                                     \
        const v128_t p1 = wasm_u64x2_extmul_high_u32x4(sx, sy);                                    \
        x0 = wasm_i64x2_add(wasm_i64x2_add(x0, y0), wasm_i64x2_add(p0, p0));                       \
        x1 = wasm_i64x2_add(wasm_i64x2_add(x1, y1), wasm_i64x2_add(p1, p1));                       \
    } while (0)

// Four G steps side by side, one for each column, with each row of four words in two vectors. The
// rotations are BLAKE2b's, but BLAMKA2 replaces the additions and no message words go in. The
// arguments are assigned to, so they must be plain variables.
#define HALF_ROUND(a0, a1, b0, b1, c0, c1, d0, d1)                                                 \
    do {                                                                                           \
        BLAMKA2(a0, b0, a1, b1);                                                                   \
        d0 = ROTR32(wasm_v128_xor(d0, a0));                                                        \
        d1 = ROTR32(wasm_v128_xor(d1, a1));                                                        \
        BLAMKA2(c0, d0, c1, d1);                                                                   \
        b0 = ROTR24(wasm_v128_xor(b0, c0));                                                        \
        b1 = ROTR24(wasm_v128_xor(b1, c1));                                                        \
        BLAMKA2(a0, b0, a1, b1);                                                                   \
        d0 = ROTR16(wasm_v128_xor(d0, a0));                                                        \
        d1 = ROTR16(wasm_v128_xor(d1, a1));                                                        \
        BLAMKA2(c0, d0, c1, d1);                                                                   \
        b0 = ROTR63(wasm_v128_xor(b0, c0));                                                        \
        b1 = ROTR63(wasm_v128_xor(b1, c1));                                                        \
    } while (0)

// Four words in two vectors moved on by one word, forwards or back: onto the diagonals of the
// 4x4 state and off them again.
#define TURN_ON(x0, x1)                                                                            \
    do {                                                                                           \
        const v128_t t = wasm_i64x2_shuffle(x0, x1, 1, 2);                                         \
        x1 = wasm_i64x2_shuffle(x1, x0, 1, 2);                                                     \
        x0 = t;                                                                                    \
    } while (0)
// Words 0 1 2 3 become 3 0 1 2, which undoes TURN_ON's 1 2 3 0. It also serves as a move forwards
// by three.
#define TURN_BACK(x0, x1)                                                                          \
    do {                                                                                           \
        const v128_t t = wasm_i64x2_shuffle(x1, x0, 1, 2);                                         \
        x1 = wasm_i64x2_shuffle(x0, x1, 1, 2);                                                     \
        x0 = t;                                                                                    \
    } while (0)
// Moves a row of four words on by two, and so is its own inverse.
#define SWAP(x0, x1)                                                                               \
    do {                                                                                           \
        const v128_t t = x0;                                                                       \
        x0 = x1;                                                                                   \
        x1 = t;                                                                                    \
    } while (0)

// One round of BLAKE2b's permutation on eight vectors, read from `in` and written to `out`,
// each `step` vectors apart; with `keep`, each result is XORed with it as it is written.
static inline __attribute__((always_inline)) void round16(const v128_t *in, v128_t *out,
                                                          const v128_t *keep, int step)
{
    // All eight vectors are read before any is written, so `in` and `out` may be the same place,
    // as in fillBlock()'s first loop.
    v128_t A0 = in[0], A1 = in[step], B0 = in[2 * step], B1 = in[3 * step], C0 = in[4 * step],
           C1 = in[5 * step], D0 = in[6 * step], D1 = in[7 * step];
    HALF_ROUND(A0, A1, B0, B1, C0, C1, D0, D1);
    // Row B moves by one word, C by two and D by three, which lines the diagonals up as columns:
    // words 0, 5, 10 and 15 come to stand in the first one.
    TURN_ON(B0, B1);
    SWAP(C0, C1);
    TURN_BACK(D0, D1);
    HALF_ROUND(A0, A1, B0, B1, C0, C1, D0, D1);
    TURN_BACK(B0, B1);
    SWAP(C0, C1);
    TURN_ON(D0, D1);
    const v128_t results[8] = {A0, A1, B0, B1, C0, C1, D0, D1};
    for (int k = 0; k < 8; ++k)
        wasm_v128_store(out + k * step,
                        keep ? wasm_v128_xor(keep[k * step], results[k]) : results[k]);
}

// next = G(prev, ref), or next ^= G(prev, ref) on the passes after the first.
static void fillBlock(const Block *prev, const Block *ref, Block *next, int withXor)
{
    // Working copies, so that `next` may be the same block as `ref`, as in nextAddresses(). `keep`
    // is what the permuted result is XORed with at the end: prev ^ ref, and with withXor also the
    // old content of `next`.
    v128_t r[kBlockVectors], keep[kBlockVectors];
    for (int i = 0; i < kBlockVectors; ++i) {
        r[i] = wasm_v128_xor(wasm_v128_load(&ref->v[i]), wasm_v128_load(&prev->v[i]));
        keep[i] = withXor ? wasm_v128_xor(r[i], wasm_v128_load(&next->v[i])) : r[i];
    }
    // The block is an 8x8 table of vectors. This permutes its rows of eight adjacent vectors in
    // place; the columns, eight vectors apart, follow and need the finished rows.
    for (int i = 0; i < 8; ++i)
        round16(r + 8 * i, r + 8 * i, 0, 1);
    // The columns' results go straight into the block, XORed with what was kept.
    for (int i = 0; i < 8; ++i)
        round16(r + i, next->v + i, keep + i, 8);
}

// Goes through memory because a vector's lane can only be picked by a constant. Word 5 is lane 1
// of v[2].
static uint64_t word(const Block *b, unsigned i)
{
    uint64_t words[2];
    wasm_v128_store(words, b->v[i / 2]);
    return words[i % 2];
}

// ---- Argon2id on one lane

typedef struct
{
    Block *memory;
    uint32_t blocks;
    // A quarter of `blocks`, which derive() has rounded to a multiple of four.
    uint32_t segment;
    uint32_t passes;
} Instance;

// Makes the next 128 pseudorandom words by applying G twice to the input block. The counter in its
// word 6 is raised first, so the first address block is made with 1. `zero` must be all zeros.
static void nextAddresses(Block *address, Block *input, const Block *zero)
{
    const uint64_t counter = wasm_u64x2_extract_lane(input->v[3], 0) + 1;
    input->v[3] = wasm_u64x2_make(counter, 0);
    fillBlock(zero, input, address, 0);
    fillBlock(zero, address, address, 0);
}

// Maps 32 random bits to a block that is already filled and is not the previous one, favouring
// recent blocks. The first segment must begin at index 2, or the area would be empty.
static uint32_t referenceIndex(const Instance *in, uint32_t pass, uint32_t slice, uint32_t index,
                               uint32_t random)
{
    uint32_t area;
    // In the first pass, everything before the previous block. With segments of 4, slice 1 and
    // index 0 give an area of 3, blocks 0 to 2: block 3 is the previous one and block 4 the
    // current.
    if (pass == 0)
        area = slice * in->segment + index - 1;
    else
        area = in->blocks - in->segment + index - 1;
    uint64_t relative = random;
    // Squaring skews the choice towards the newest blocks. For an area of 3, random 0 gives 2, the
    // newest, and 0xffffffff gives 0. Both products fit in 64 bits.
    relative = (relative * relative) >> 32;
    relative = area - 1 - ((area * relative) >> 32);
    // On later passes the window begins with the oldest content, just after the current segment,
    // and wraps round. After the last segment that is block 0.
    const uint32_t start = pass == 0 || slice == kSyncPoints - 1 ? 0 : (slice + 1) * in->segment;
    return (uint32_t)((start + relative) % in->blocks);
}

static void fillSegment(const Instance *in, uint32_t pass, uint32_t slice)
{
    // Argon2id's mix: in the first half of the first pass the blocks read depend only on the
    // parameters, not on the input's content; after that they depend on the data.
    const int independent = pass == 0 && slice < kSyncPoints / 2;
    Block address, input, zero;
    if (independent) {
        __builtin_memset(&zero, 0, sizeof zero);
        __builtin_memset(&input, 0, sizeof input);
        input.v[0] = wasm_u64x2_make(pass, 0); // lane 0
        input.v[1] = wasm_u64x2_make(slice, in->blocks);
        input.v[2] = wasm_u64x2_make(in->passes, 2); // Argon2id
    }
    uint32_t start = 0;
    if (pass == 0 && slice == 0) {
        // derive() has already made blocks 0 and 1. Starting at 2 also skips the loop's refill at
        // index 0, so the first addresses are made here.
        start = 2;
        if (independent)
            nextAddresses(&address, &input, &zero);
    }
    uint32_t current = slice * in->segment + start;
    // Only on later passes can the current block be 0; its predecessor is then the last block of
    // the memory.
    uint32_t previous = current == 0 ? in->blocks - 1 : current - 1;
    for (uint32_t i = start; i < in->segment; ++i, ++current, ++previous) {
        // After block 0, `previous` has stepped from the last block to one past the end. This
        // brings it back to 0.
        if (current % in->blocks == 1)
            previous = current - 1;
        uint64_t random;
        if (independent) {
            if (i % kAddressesInBlock == 0)
                nextAddresses(&address, &input, &zero);
            random = word(&address, i % kAddressesInBlock);
        } else {
            random = wasm_u64x2_extract_lane(in->memory[previous].v[0], 0);
        }
        // Only the low 32 bits count. The high ones would choose a lane, and there is just one.
        const uint32_t ref = referenceIndex(in, pass, slice, i, (uint32_t)random);
        // From the second pass on, the new block is XORed into the old one instead of replacing
        // it, as version 1.3 requires.
        fillBlock(in->memory + previous, in->memory + ref, in->memory + current, pass != 0);
    }
    if (independent) {
        __builtin_memset(&address, 0, sizeof address);
        __builtin_memset(&input, 0, sizeof input);
    }
}

// Set by input() and used by derive() both to hash the input and to place the blocks after it;
// derive() sets it back to 0.
static size_t inputBytes;

static unsigned char *heap(void)
{
    return &__heap_base;
}

static size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// Makes the memory reach at least to the address `end`: 1 on success, 0 when it cannot grow. It is
// never made smaller.
static int reserve(size_t end)
{
    const size_t have = __builtin_wasm_memory_size(0) * (size_t)kPageBytes;
    if (end <= have)
        return 1;
    // Rounded up to whole pages, so one byte too few adds a page. Growing detaches the ArrayBuffer
    // the page had, so its views must be made anew after input() and derive().
    return __builtin_wasm_memory_grow(0, (end - have + kPageBytes - 1) / kPageBytes) != (size_t)-1;
}

EXPORT(salt) unsigned char *salt(void)
{
    return saltBytes;
}

// The key is the first outBytes bytes here, valid only after derive() has returned 0; a failed
// call leaves the former content.
EXPORT(output) unsigned char *output(void)
{
    return outputBytes;
}

// Where the page writes an input of `size` bytes, or 0 when the memory cannot hold it.
EXPORT(input) unsigned char *input(size_t size)
{
    inputBytes = size;
    return reserve((size_t)heap() + size) ? heap() : 0;
}

// The key of the input and the salt, `outBytes` long (at most 64), at the cost given: 0, or -1
// when the cost is out of range or the memory cannot grow to it.
EXPORT(derive) int derive(uint32_t passes, uint32_t memoryKib, uint32_t outBytes)
{
    int status = -1;
    unsigned char *const in = heap();
    // One block for each KiB, rounded down to a multiple of the four slices: 19 becomes 16. The
    // hash below still takes memoryKib as it was given.
    const uint32_t blocks = memoryKib / kSyncPoints * kSyncPoints;
    Block *const memory = (Block *)roundUp((size_t)in + inputBytes, kBlockBytes);
    // reserve() comes last, so a cost refused by the checks before it does not grow the memory.
    // Eight blocks is Argon2's minimum for one lane: two in each segment.
    if (passes >= 1 && blocks >= 2 * kSyncPoints && outBytes >= 4 && outBytes <= kMaxOutputBytes &&
        reserve((size_t)memory + (size_t)blocks * kBlockBytes)) {
        unsigned char h0[kPrehashBytes + 8];
        Blake2b s;
        blake2bInit(&s, kPrehashBytes);
        // Argon2's fixed order: lanes, key length, memory, passes, version 1.3 and type 2 for
        // Argon2id. Any change of order or width gives another key.
        const uint32_t head[] = {1, outBytes, memoryKib, passes, 0x13, 2};
        for (unsigned i = 0; i < sizeof head / sizeof head[0]; ++i)
            blake2bUpdate32(&s, head[i]);
        // Each field of variable length has its length before it, so bytes cannot move from one
        // field to the next and give the same hash.
        blake2bUpdate32(&s, (uint32_t)inputBytes);
        blake2bUpdate(&s, in, inputBytes);
        blake2bUpdate32(&s, kSaltBytes);
        blake2bUpdate(&s, saltBytes, kSaltBytes);
        blake2bUpdate32(&s, 0); // no secret
        blake2bUpdate32(&s, 0); // no associated data
        blake2bFinal(&s, h0);

        // The prehash with the block's index and lane after it, stretched to a full block, gives
        // the two blocks that the rest is built on.
        for (uint32_t i = 0; i < 2; ++i) {
            store32(h0 + kPrehashBytes, i);
            store32(h0 + kPrehashBytes + 4, 0); // lane 0
            longHash((unsigned char *)(memory + i), kBlockBytes, h0, sizeof h0);
        }
        __builtin_memset(h0, 0, sizeof h0);

        const Instance instance = {memory, blocks, blocks / kSyncPoints, passes};
        // Strictly in this order: each segment reads blocks that earlier ones have filled.
        for (uint32_t pass = 0; pass < passes; ++pass)
            for (uint32_t slice = 0; slice < kSyncPoints; ++slice)
                fillSegment(&instance, pass, slice);
        // With a single lane the last block is the final one, with no XOR across lanes. It must be
        // hashed before the memory is cleared.
        longHash(outputBytes, outBytes, (const unsigned char *)(memory + blocks - 1), kBlockBytes);
        __builtin_memset(memory, 0, (size_t)blocks * kBlockBytes);
        status = 0;
    }
    // Done on failure too, so every call uses up the input: the page must call input() and write
    // it again before another derive().
    __builtin_memset(in, 0, inputBytes);
    inputBytes = 0;
    return status;
}
