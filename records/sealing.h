#pragma once

#include "records/limits.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// What the table generator and the program must agree on to seal and open a record.
namespace records::sealing {

inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kTagBytes = 32;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kMacBytes = 16;

// Argon2id cost of one derivation, paid once per query and by an attacker once per guess.
// Single-lane, so more cores make no query faster. A table records the cost it was sealed with.
struct Cost
{
    unsigned long long opsLimit = 0;
    std::size_t memLimitBytes = 0;

    bool operator==(const Cost &) const = default;
};

// The build's SEAL_COST levels: each takes four times the memory, and so the time, of the one
// below it. Level 1 takes a few tens of milliseconds a derivation.
inline constexpr int kLowestCostLevel = 1;
inline constexpr int kHighestCostLevel = 3;
// Throws std::out_of_range for a level outside those.
Cost costOfLevel(int level);

// How many derivations at this cost can run at once here, without going beyond the cores this
// process may use or the memory available; at least 1, at most `jobs`.
unsigned parallelDerivations(const Cost &cost, std::size_t jobs);

using Salt = std::array<unsigned char, kSaltBytes>;
using Tag = std::array<unsigned char, kTagBytes>;

// The tag finds the row; the key opens it. Wiped when it goes out of scope.
struct Secrets
{
    Tag tag{};
    std::array<unsigned char, kKeyBytes> key{};

    Secrets() = default;
    Secrets(const Secrets &) = delete;
    Secrets &operator=(const Secrets &) = delete;
    ~Secrets();
};

// Both numbers exactly as typed, length-prefixed, so no two pairs share an input.
// Throws std::runtime_error when the derivation fails: for want of memory, or a cost that
// Argon2id does not accept.
void derive(std::u16string_view shenfenzheng, std::u16string_view zhunkaozheng,
            std::span<const unsigned char, kSaltBytes> salt, const Cost &cost, Secrets &out);

// A sealed record: nonce, then the name and score encrypted, padded to the longest the sheet
// accepts, then the MAC. Every record of every table has this size, so neither a record nor a
// table tells anything of a name's length.
inline constexpr std::size_t kRecordLengthBytes = 4; // before each text of a record
inline constexpr std::size_t kPlainBytes =
    2 * kRecordLengthBytes + 2 * (kMaxXingmingUnits + kMaxChengjiUnits);
inline constexpr std::size_t kRecordBytes = kNonceBytes + kPlainBytes + kMacBytes;

// Throws std::length_error for a name or score longer than the sheet accepts, or a record
// that is not kRecordBytes long.
void seal(std::u16string_view xingming, std::u16string_view chengji, const Secrets &secrets,
          std::span<unsigned char> record);

struct Opened
{
    std::u16string xingming;
    std::u16string chengji;
};

// Throws std::runtime_error("sealed record failed authentication") for a record that was not
// sealed with these secrets, or has been altered since.
Opened open(std::span<const unsigned char> record, const Secrets &secrets);

// The functions above call it themselves; call it before using libsodium directly. Safe to call
// from several threads.
void initialise();

} // namespace records::sealing
