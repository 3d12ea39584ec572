// sha1.h - SHA-1, HMAC-SHA1 with the outer-state cache, and PBKDF2-HMAC-SHA1 with its
// output blocks computed side by side in SIMD lanes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix {

inline constexpr std::size_t kSha1DigestSize = 20;
inline constexpr std::size_t kSha1BlockSize = 64;

struct Sha1 {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::uint64_t count = 0;             // bytes hashed so far
  std::uint8_t buffer[kSha1BlockSize] = {};  // the incomplete block (count % 64 bytes)
};

// Resets the context to the SHA-1 start values.
void Sha1Init(Sha1& sha) noexcept;
// Hashes n bytes; whole blocks straight from data when nothing is buffered.
void Sha1Update(Sha1& sha, const void* data, std::size_t n) noexcept;
// Pads, writes the 20-byte digest to out and resets the context (reusable at once).
void Sha1Final(Sha1& sha, std::uint8_t* out) noexcept;
// One-shot digest of n bytes.
void Sha1Digest(const void* data, std::size_t n, std::uint8_t* out) noexcept;
// Runs the compression function over count whole 64-byte blocks (scalar reference).
void Sha1Compress(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept;

// Which compression Sha1Update and Sha1Final use. kBest picks at run time AVX-512VL
// (vector rotates), else AVX2, both with BMI2, else SSSE3 (the message schedule four
// words at a time in vector registers, beside the scalar rounds), else kScalar, the
// reference above.
enum class Sha1Impl { kBest, kScalar, kSsse3, kAvx2, kAvx512 };

// True when the processor can run the given compression (kBest and kScalar always).
[[nodiscard]] bool Sha1ImplAvailable(Sha1Impl impl) noexcept;

// The compression with a chosen implementation (tests and benchmarks compare them); one
// the processor lacks falls back to kBest.
void Sha1CompressWith(Sha1Impl impl, std::uint32_t* h, const std::uint8_t* blocks,
                      std::size_t count) noexcept;

struct HmacSha1 {
  Sha1 sha;
  std::uint8_t key[kSha1BlockSize] = {};  // inner pad after init, outer pad after final
  std::size_t keyLength = 0;             // at most 64
};

// The SHA-1 state right after the outer pad, kept by the caller of HmacSha1Final so that
// later MACs with the same key skip that compression.
struct HmacSha1OuterCache {
  Sha1 state;
  bool valid = false;
};

// Keys the MAC (a key longer than 64 bytes is replaced by its SHA-1) and hashes the
// inner pad.
void HmacSha1Init(HmacSha1& mac, const std::uint8_t* key, std::size_t n) noexcept;
void HmacSha1Update(HmacSha1& mac, const void* data, std::size_t n) noexcept;
// Finishes the MAC and writes its first min(outLength, 20) bytes to out. With a valid
// cache the outer pad is not hashed again; with an invalid one it is filled. The state
// is used up afterwards (its key block holds the outer pad).
void HmacSha1Final(HmacSha1& mac, std::uint8_t* out, std::size_t outLength,
                   HmacSha1OuterCache* cache = nullptr) noexcept;

// How PBKDF2 runs its independent output blocks. kBest picks at run time, for two or
// more blocks, AVX-512VL (8 lanes with a rotate instruction), AVX2 (8 lanes) or SSE2
// (4 lanes); kScalar is the reference, one block after another.
enum class Pbkdf2Lanes { kBest, kScalar, kSse2, kAvx2, kAvx512 };

// True when the processor can run the given lane set (kBest and kScalar always).
[[nodiscard]] bool Pbkdf2LanesAvailable(Pbkdf2Lanes lanes) noexcept;

// PBKDF2 with HMAC-SHA1: writes outLength bytes of the key derived from password and
// salt (any lengths) with iterations rounds (0 is treated as 1). Each round costs two
// SHA-1 compressions. Intermediate values are wiped. Asking for lanes the processor
// lacks falls back to the best available.
void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength,
                    const std::uint8_t* salt, std::size_t saltLength, std::uint32_t iterations,
                    std::uint8_t* out, std::size_t outLength,
                    Pbkdf2Lanes lanes = Pbkdf2Lanes::kBest) noexcept;

}  // namespace tobrix
