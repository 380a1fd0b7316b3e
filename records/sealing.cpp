/*
 * Turns a candidate's two numbers into a lookup tag and a key, and seals or opens the name and
 * score with them through libsodium. derive runs one Argon2id hash and splits its output into the
 * two secrets; seal and open use the key for XChaCha20-Poly1305 and bind the tag to the record.
 * Each of the three initialises libsodium first and keeps its plain input in a buffer that is
 * wiped on leaving. The byte layout written by the put helpers is what the get helpers read back,
 * so the two sides must change together. The remaining functions choose the cost and how many
 * derivations fit on the machine at once.
 */
#include "records/sealing.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace records::sealing {

// libsodium takes these buffers as bare pointers and assumes its own sizes, so a constant that
// differed would make it read or write past an array.
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kMacBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

namespace {

constexpr std::size_t kIdLengthBytes = 8; // before the ID in what is derived
constexpr std::size_t kLengthBytes = kRecordLengthBytes;

// Low byte first whatever the machine's own order: 258 in 4 bytes becomes 02 01 00 00.
void putLength(std::vector<unsigned char> &out, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The byte order is fixed because these bytes are hashed: another order would give another tag and
// key for the same text.
void putUtf16(std::vector<unsigned char> &out, std::u16string_view text)
{
    for (const char16_t c : text) {
        out.push_back(static_cast<unsigned char>(c & 0xFF));
        out.push_back(static_cast<unsigned char>(c >> 8));
    }
}

// The caller must pass at least kLengthBytes bytes; only the first kLengthBytes are read.
std::uint32_t getLength(std::span<const unsigned char> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        value |= std::uint32_t(bytes[i]) << (8 * i);
    return value;
}

std::u16string getUtf16(std::span<const unsigned char> bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

// Wipes what it held, whichever way the scope is left.
struct WipedBytes
{
    std::vector<unsigned char> bytes;
    // Only the vector's current block is wiped. Users reserve or size it before filling it, since
    // growing later would free an older block with the text still in it.
    ~WipedBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

} // namespace

Cost costOfLevel(int level)
{
    if (level < kLowestCostLevel || level > kHighestCostLevel)
        throw std::out_of_range("no sealing cost level " + std::to_string(level));
    // Three passes at each level, and memory of 32 MiB, 128 MiB or 512 MiB for levels 1, 2 and 3:
    // level 2 shifts by 22, and 32 << 22 is 128 MiB.
    return {3, std::size_t(32) << (20 + 2 * (level - 1))};
}

namespace {

// The cores this process may run on, which under an affinity mask is fewer than the machine's.
unsigned usableCores()
{
    unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = unsigned(CPU_COUNT(&allowed));
#endif
    // hardware_concurrency may return 0 when the count is unknown, and that value stays if the
    // affinity call fails.
    return std::max(cores, 1u);
}

// MemAvailable, or 0 where the system does not say.
std::size_t availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kib = 0;
    // Each line is a key, a number and usually a unit; ignore drops the rest of the line so that
    // the next read starts at a key. A file that cannot be opened ends the loop at once and gives
    // 0.
    while (meminfo >> key >> kib) {
        if (key == "MemAvailable:")
            return kib * 1024;
        meminfo.ignore(64, '\n');
    }
    return 0;
}

} // namespace

// With 8 cores, 1000 MiB available and 128 MiB a derivation, memory allows 7, and 3 jobs bring
// that down to 3. Unknown memory leaves the cores as the only bound. The inner max keeps the upper
// bound at 1 when there are no jobs, as clamp needs bounds in order.
unsigned parallelDerivations(const Cost &cost, std::size_t jobs)
{
    std::size_t count = usableCores();
    if (const std::size_t memory = availableMemory(); memory > 0 && cost.memLimitBytes > 0)
        count = std::min(count, memory / cost.memLimitBytes);
    return unsigned(std::clamp<std::size_t>(count, 1, std::max<std::size_t>(jobs, 1)));
}

void initialise()
{
    // A function-local static is initialised once even when threads arrive together. sodium_init
    // gives 1 when the library was already initialised, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

Secrets::~Secrets()
{
    sodium_memzero(tag.data(), tag.size());
    sodium_memzero(key.data(), key.size());
}

void derive(std::u16string_view shenfenzheng, std::u16string_view zhunkaozheng,
            std::span<const unsigned char, kSaltBytes> salt, const Cost &cost, Secrets &out)
{
    initialise();
    WipedBytes input;
    input.bytes.reserve(kIdLengthBytes + 2 * (shenfenzheng.size() + zhunkaozheng.size()));
    // Without the length, "12" with "3" and "1" with "23" would hash the same bytes. Only the
    // first text needs one, as the second is whatever remains.
    putLength(input.bytes, shenfenzheng.size(), kIdLengthBytes);
    putUtf16(input.bytes, shenfenzheng);
    putUtf16(input.bytes, zhunkaozheng);

    std::array<unsigned char, kTagBytes + kKeyBytes> derived;
    const int status =
        crypto_pwhash(derived.data(), derived.size(),
                      reinterpret_cast<const char *>(input.bytes.data()), input.bytes.size(),
                      salt.data(), cost.opsLimit, cost.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13);
    // One slow hash yields both secrets: the first 32 bytes are the tag, the next 32 the key. The
    // joint copy is wiped before the status can throw.
    if (status == 0) {
        std::copy_n(derived.begin(), kTagBytes, out.tag.begin());
        std::copy_n(derived.begin() + kTagBytes, kKeyBytes, out.key.begin());
    }
    sodium_memzero(derived.data(), derived.size());
    if (status != 0)
        throw std::runtime_error("the key derivation failed");
}

void seal(std::u16string_view xingming, std::u16string_view chengji, const Secrets &secrets,
          std::span<unsigned char> record)
{
    if (xingming.size() > kMaxXingmingUnits || chengji.size() > kMaxChengjiUnits ||
        record.size() != kRecordBytes)
        throw std::length_error("sealed record: the name and score do not fit");
    initialise();
    WipedBytes plain;
    plain.bytes.reserve(kPlainBytes);
    putLength(plain.bytes, xingming.size(), kLengthBytes);
    putLength(plain.bytes, chengji.size(), kLengthBytes);
    putUtf16(plain.bytes, xingming);
    putUtf16(plain.bytes, chengji);
    // Zeros fill the rest up to the fixed size; open ignores them because the two lengths say
    // where the texts end.
    plain.bytes.resize(kPlainBytes, 0);

    unsigned char *nonce = record.data();
    // A nonce must not repeat under one key. At 24 bytes, random draws are long enough that a
    // repeat is not a practical concern, so no counter is kept.
    randombytes_buf(nonce, kNonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        record.data() + kNonceBytes, nullptr, plain.bytes.data(), plain.bytes.size(),
        secrets.tag.data(), secrets.tag.size(), nullptr, nonce, secrets.key.data());
}

Opened open(std::span<const unsigned char> record, const Secrets &secrets)
{
    // This minimum keeps the subtraction below from wrapping and ensures that both length fields
    // are there to read.
    if (record.size() < kNonceBytes + 2 * kLengthBytes + kMacBytes)
        throw std::runtime_error("sealed record failed authentication");
    initialise();
    WipedBytes plain;
    plain.bytes.resize(record.size() - kNonceBytes - kMacBytes);
    // The tag is bound in as associated data, so a record opens only beside its own tag.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.bytes.data(), nullptr, nullptr, record.data() + kNonceBytes,
            record.size() - kNonceBytes, secrets.tag.data(), secrets.tag.size(), record.data(),
            secrets.key.data()) != 0)
        throw std::runtime_error("sealed record failed authentication");

    const std::span<const unsigned char> bytes(plain.bytes);
    const std::size_t nameUnits = getLength(bytes);
    const std::size_t scoreUnits = getLength(bytes.subspan(kLengthBytes));
    const std::size_t textBytes = 2 * (nameUnits + scoreUnits);
    // Each length is checked by itself as well, since on a 32-bit size_t the doubled sum could
    // wrap to a small number and pass the last test.
    if (nameUnits > bytes.size() || scoreUnits > bytes.size() ||
        textBytes > bytes.size() - 2 * kLengthBytes)
        throw std::runtime_error("sealed record is malformed");
    const auto text = bytes.subspan(2 * kLengthBytes);
    return {getUtf16(text.first(2 * nameUnits)),
            getUtf16(text.subspan(2 * nameUnits, 2 * scoreUnits))};
}

} // namespace records::sealing
