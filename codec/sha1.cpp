// sha1.cpp - SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 (scalar path and lane dispatch).
#include "codec/sha1.h"

#include <cstring>

#include "codec/sha1_internal.h"
#include "codec/wipe_memory.h"

namespace tobrix {
namespace {

// n must stay within 1 to 31: with n = 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The callers here pass 1, 5 and 30.
inline std::uint32_t Rol(std::uint32_t x, int n) noexcept { return (x << n) | (x >> (32 - n)); }

// Reads byte by byte, so neither the alignment of p nor the host's byte order matters: 01 02 03 04
// gives 0x01020304. The casts come before the shifts because a promoted byte is a signed int, and
// shifting it by 24 could reach the sign bit.
inline std::uint32_t LoadBe32(const std::uint8_t* p) noexcept {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void StoreBe32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline void StoreBe64(std::uint8_t* p, std::uint64_t v) noexcept {
  StoreBe32(p, static_cast<std::uint32_t>(v >> 32));
  StoreBe32(p + 4, static_cast<std::uint32_t>(v));
}

// Must match the default member values of Sha1::h, because Sha1Digest starts from a
// default-constructed context without calling Sha1Init.
constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

}  // namespace

// Fully unrolled rounds over a 16-word circular schedule; the variables rotate by
// renaming instead of moving.
void Sha1Compress(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  std::uint32_t w[16];
  for (; count > 0; --count, blocks += kSha1BlockSize) {
    // Works on copies, because the old h is added back after round 79. The names shift by one
    // place per round, and 80 is a multiple of 5, so a to e end up matching h[0] to h[4] again.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
// Modulo 16, the offsets +13, +8, +2 and 0 mean the words 3, 8, 14 and 16 rounds back. For i = 16
// it mixes slots 13, 8, 2 and 0 and overwrites slot 0. Since it stores as it reads, it must be
// expanded exactly once per round, in rising order.
#define TOBRIX_W(i) (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Takes a bit from y where x has a 1 and from z where it has a 0. The sum must use x before x is
// rotated. Only u and x change, so the next round just passes the names shifted by one place.
// Rounds 0 to 15 read the loaded words directly.
#define TOBRIX_R0(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rol(v, 5); x = Rol(x, 30);
#define TOBRIX_R1(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + TOBRIX_W(i) + 0x5A827999u + Rol(v, 5); x = Rol(x, 30);
#define TOBRIX_R2(v, x, y, z, u, i) u += (x ^ y ^ z) + TOBRIX_W(i) + 0x6ED9EBA1u + Rol(v, 5); x = Rol(x, 30);
// Majority of the three bits: x = 1, y = 0, z = 1 gives 1.
#define TOBRIX_R3(v, x, y, z, u, i) u += (((x | y) & z) | (x & y)) + TOBRIX_W(i) + 0x8F1BBCDCu + Rol(v, 5); x = Rol(x, 30);
#define TOBRIX_R4(v, x, y, z, u, i) u += (x ^ y ^ z) + TOBRIX_W(i) + 0xCA62C1D6u + Rol(v, 5); x = Rol(x, 30);
    TOBRIX_R0(a, b, c, d, e, 0) TOBRIX_R0(e, a, b, c, d, 1) TOBRIX_R0(d, e, a, b, c, 2) TOBRIX_R0(c, d, e, a, b, 3)
    TOBRIX_R0(b, c, d, e, a, 4) TOBRIX_R0(a, b, c, d, e, 5) TOBRIX_R0(e, a, b, c, d, 6) TOBRIX_R0(d, e, a, b, c, 7)
    TOBRIX_R0(c, d, e, a, b, 8) TOBRIX_R0(b, c, d, e, a, 9) TOBRIX_R0(a, b, c, d, e, 10) TOBRIX_R0(e, a, b, c, d, 11)
    TOBRIX_R0(d, e, a, b, c, 12) TOBRIX_R0(c, d, e, a, b, 13) TOBRIX_R0(b, c, d, e, a, 14) TOBRIX_R0(a, b, c, d, e, 15)
    TOBRIX_R1(e, a, b, c, d, 16) TOBRIX_R1(d, e, a, b, c, 17) TOBRIX_R1(c, d, e, a, b, 18) TOBRIX_R1(b, c, d, e, a, 19)
    TOBRIX_R2(a, b, c, d, e, 20) TOBRIX_R2(e, a, b, c, d, 21) TOBRIX_R2(d, e, a, b, c, 22) TOBRIX_R2(c, d, e, a, b, 23)
    TOBRIX_R2(b, c, d, e, a, 24) TOBRIX_R2(a, b, c, d, e, 25) TOBRIX_R2(e, a, b, c, d, 26) TOBRIX_R2(d, e, a, b, c, 27)
    TOBRIX_R2(c, d, e, a, b, 28) TOBRIX_R2(b, c, d, e, a, 29) TOBRIX_R2(a, b, c, d, e, 30) TOBRIX_R2(e, a, b, c, d, 31)
    TOBRIX_R2(d, e, a, b, c, 32) TOBRIX_R2(c, d, e, a, b, 33) TOBRIX_R2(b, c, d, e, a, 34) TOBRIX_R2(a, b, c, d, e, 35)
    TOBRIX_R2(e, a, b, c, d, 36) TOBRIX_R2(d, e, a, b, c, 37) TOBRIX_R2(c, d, e, a, b, 38) TOBRIX_R2(b, c, d, e, a, 39)
    TOBRIX_R3(a, b, c, d, e, 40) TOBRIX_R3(e, a, b, c, d, 41) TOBRIX_R3(d, e, a, b, c, 42) TOBRIX_R3(c, d, e, a, b, 43)
    TOBRIX_R3(b, c, d, e, a, 44) TOBRIX_R3(a, b, c, d, e, 45) TOBRIX_R3(e, a, b, c, d, 46) TOBRIX_R3(d, e, a, b, c, 47)
    TOBRIX_R3(c, d, e, a, b, 48) TOBRIX_R3(b, c, d, e, a, 49) TOBRIX_R3(a, b, c, d, e, 50) TOBRIX_R3(e, a, b, c, d, 51)
    TOBRIX_R3(d, e, a, b, c, 52) TOBRIX_R3(c, d, e, a, b, 53) TOBRIX_R3(b, c, d, e, a, 54) TOBRIX_R3(a, b, c, d, e, 55)
    TOBRIX_R3(e, a, b, c, d, 56) TOBRIX_R3(d, e, a, b, c, 57) TOBRIX_R3(c, d, e, a, b, 58) TOBRIX_R3(b, c, d, e, a, 59)
    TOBRIX_R4(a, b, c, d, e, 60) TOBRIX_R4(e, a, b, c, d, 61) TOBRIX_R4(d, e, a, b, c, 62) TOBRIX_R4(c, d, e, a, b, 63)
    TOBRIX_R4(b, c, d, e, a, 64) TOBRIX_R4(a, b, c, d, e, 65) TOBRIX_R4(e, a, b, c, d, 66) TOBRIX_R4(d, e, a, b, c, 67)
    TOBRIX_R4(c, d, e, a, b, 68) TOBRIX_R4(b, c, d, e, a, 69) TOBRIX_R4(a, b, c, d, e, 70) TOBRIX_R4(e, a, b, c, d, 71)
    TOBRIX_R4(d, e, a, b, c, 72) TOBRIX_R4(c, d, e, a, b, 73) TOBRIX_R4(b, c, d, e, a, 74) TOBRIX_R4(a, b, c, d, e, 75)
    TOBRIX_R4(e, a, b, c, d, 76) TOBRIX_R4(d, e, a, b, c, 77) TOBRIX_R4(c, d, e, a, b, 78) TOBRIX_R4(b, c, d, e, a, 79)
#undef TOBRIX_W
#undef TOBRIX_R0
#undef TOBRIX_R1
#undef TOBRIX_R2
#undef TOBRIX_R3
#undef TOBRIX_R4
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

bool Sha1ImplAvailable(Sha1Impl impl) noexcept {
  switch (impl) {
    case Sha1Impl::kSsse3: return sha1_detail::CpuHasSsse3();
    case Sha1Impl::kAvx2: return sha1_detail::CpuHasAvx2Bmi2();
    // The AVX-512 compression needs both probes to pass, so AVX-512 alone does not qualify.
    case Sha1Impl::kAvx512: return sha1_detail::CpuHasAvx2Bmi2() && sha1_detail::CpuHasAvx512();
    default: return true;
  }
}

namespace {

using CompressFunction = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept;

// Never returns null: a request the processor cannot serve breaks out of the switch and takes the
// same preference order as kBest. Asking for kAvx512 on a machine with only AVX2 and BMI2
// therefore gives the AVX2 version.
CompressFunction CompressFor(Sha1Impl impl) noexcept {
  switch (impl) {
    case Sha1Impl::kScalar: return Sha1Compress;
    case Sha1Impl::kSsse3:
      if (sha1_detail::CpuHasSsse3()) return sha1_detail::Sha1CompressSsse3;
      break;
    case Sha1Impl::kAvx2:
      if (sha1_detail::CpuHasAvx2Bmi2()) return sha1_detail::Sha1CompressAvx2;
      break;
    case Sha1Impl::kAvx512:
      if (Sha1ImplAvailable(Sha1Impl::kAvx512)) return sha1_detail::Sha1CompressAvx512;
      break;
    case Sha1Impl::kBest: break;
  }
  if (Sha1ImplAvailable(Sha1Impl::kAvx512)) return sha1_detail::Sha1CompressAvx512;
  if (sha1_detail::CpuHasAvx2Bmi2()) return sha1_detail::Sha1CompressAvx2;
  if (sha1_detail::CpuHasSsse3()) return sha1_detail::Sha1CompressSsse3;
  return Sha1Compress;
}

// The compression Sha1Update and Sha1Final use.
inline void CompressBest(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  // A function-local static is initialised once even when several threads arrive together, so
  // later calls go straight through the stored pointer.
  static const CompressFunction best = CompressFor(Sha1Impl::kBest);  // one-time CPU probe
  best(h, blocks, count);
}

}  // namespace

void Sha1CompressWith(Sha1Impl impl, std::uint32_t* h, const std::uint8_t* blocks,
                      std::size_t count) noexcept {
  CompressFor(impl)(h, blocks, count);
}

// The buffer is not cleared. With count at 0 its old bytes are never read, as the fill level is
// derived from count.
void Sha1Init(Sha1& sha) noexcept {
  std::memcpy(sha.h, kInit, sizeof kInit);
  sha.count = 0;
}

// Works in three steps: top up a partly filled buffer, compress whole blocks in place, keep the
// tail. With 60 bytes buffered and n = 200, 4 bytes complete the block, 192 go through as three
// blocks and 4 are buffered; count becomes 260, and 260 % 64 is again 4.
void Sha1Update(Sha1& sha, const void* data, std::size_t n) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Must be read before count grows, since it is the fill level left by the previous call.
  std::size_t used = static_cast<std::size_t>(sha.count % kSha1BlockSize);
  sha.count += n;
  if (used != 0) {
    const std::size_t take = n < kSha1BlockSize - used ? n : kSha1BlockSize - used;
    std::memcpy(sha.buffer + used, p, take);
    p += take;
    n -= take;
    used += take;
    // Still short of a full block means that all the input was taken, so nothing is left for the
    // steps below.
    if (used < kSha1BlockSize) return;
    CompressBest(sha.h, sha.buffer, 1);
  }
  const std::size_t whole = n / kSha1BlockSize;
  if (whole != 0) {
    CompressBest(sha.h, p, whole);
    p += whole * kSha1BlockSize;
    n -= whole * kSha1BlockSize;
  }
  // The buffer is empty by now, either from the start or because its block was just compressed, so
  // the tail goes to its beginning.
  if (n != 0) std::memcpy(sha.buffer, p, n);
}

void Sha1Final(Sha1& sha, std::uint8_t* out) noexcept {
  // Taken from count before padding. The padding is written straight into the buffer, not through
  // Sha1Update, so it never enters the length.
  const std::uint64_t bits = sha.count * 8;
  std::size_t used = static_cast<std::size_t>(sha.count % kSha1BlockSize);
  sha.buffer[used++] = 0x80;
  // The last 8 bytes of the final block hold the bit length, so the 0x80 marker must end by byte
  // 56. With 55 bytes buffered, used becomes 56 and one block is enough; with 56 it becomes 57,
  // and this block is zero-filled and compressed before a second one carries the length.
  if (used > 56) {
    std::memset(sha.buffer + used, 0, kSha1BlockSize - used);
    CompressBest(sha.h, sha.buffer, 1);
    used = 0;
  }
  std::memset(sha.buffer + used, 0, 56 - used);
  StoreBe64(sha.buffer + 56, bits);
  CompressBest(sha.h, sha.buffer, 1);
  for (int i = 0; i < 5; ++i) StoreBe32(out + 4 * i, sha.h[i]);
  // The buffer held message bytes (key pads, for HMAC): leave nothing behind.
  WipeMemory(sha.buffer, sizeof sha.buffer);
  Sha1Init(sha);
}

void Sha1Digest(const void* data, std::size_t n, std::uint8_t* out) noexcept {
  Sha1 sha;
  Sha1Update(sha, data, n);
  Sha1Final(sha, out);
}

void HmacSha1Init(HmacSha1& mac, const std::uint8_t* key, std::size_t n) noexcept {
  std::uint8_t hashed[kSha1DigestSize];
  if (n > kSha1BlockSize) {
    Sha1Digest(key, n, hashed);
    // key now points into hashed, so hashed may be wiped only after the pad loop below has read
    // it.
    key = hashed;
    n = kSha1DigestSize;
  }
  // The length after any hashing: a 100-byte key is recorded as 20.
  mac.keyLength = n;
  for (std::size_t i = 0; i < kSha1BlockSize; ++i)
    mac.key[i] = static_cast<std::uint8_t>((i < n ? key[i] : 0) ^ 0x36);
  WipeMemory(hashed, sizeof hashed);
  Sha1Init(mac.sha);
  Sha1Update(mac.sha, mac.key, kSha1BlockSize);
}

void HmacSha1Update(HmacSha1& mac, const void* data, std::size_t n) noexcept {
  Sha1Update(mac.sha, data, n);
}

void HmacSha1Final(HmacSha1& mac, std::uint8_t* out, std::size_t outLength,
                   HmacSha1OuterCache* cache) noexcept {
  std::uint8_t inner[kSha1DigestSize];
  std::uint8_t result[kSha1DigestSize];
  Sha1Final(mac.sha, inner);
  if (cache != nullptr && cache->valid) {
    // The cache does not record which key it belongs to, so the caller must keep one cache per
    // key. On this path mac.key is left holding the inner pad.
    mac.sha = cache->state;
  } else {
    // 0x36 ^ 0x6A = 0x5C: the inner pad becomes the outer pad in place.
    for (auto& b : mac.key) b ^= 0x6A;
    Sha1Init(mac.sha);
    Sha1Update(mac.sha, mac.key, kSha1BlockSize);
    if (cache != nullptr) {
      // Saved after the outer pad but before the inner digest goes in, so the state depends on the
      // key alone.
      cache->state = mac.sha;
      cache->valid = true;
    }
  }
  Sha1Update(mac.sha, inner, kSha1DigestSize);
  Sha1Final(mac.sha, result);
  std::memcpy(out, result, outLength < kSha1DigestSize ? outLength : kSha1DigestSize);
  WipeMemory(inner, sizeof inner);
  WipeMemory(result, sizeof result);
}

bool Pbkdf2LanesAvailable(Pbkdf2Lanes lanes) noexcept {
  switch (lanes) {
    case Pbkdf2Lanes::kSse2: return sha1_detail::CpuHasSse2();
    case Pbkdf2Lanes::kAvx2: return sha1_detail::CpuHasAvx2();
    // Unlike Sha1Impl::kAvx512, this lane set does not also ask for AVX2 with BMI2.
    case Pbkdf2Lanes::kAvx512: return sha1_detail::CpuHasAvx512();
    default: return true;
  }
}

namespace {

// U1 = HMAC(password, salt || INT(index)) from a copy of the keyed base state.
void FirstU(const HmacSha1& base, const std::uint8_t* salt, std::size_t saltLength,
            std::uint32_t index, std::uint8_t* u) noexcept {
  // The base has already hashed the inner pad, so copying it saves that compression for each block
  // and leaves the base intact for the next one.
  HmacSha1 mac = base;
  std::uint8_t be[4];
  StoreBe32(be, index);
  HmacSha1Update(mac, salt, saltLength);
  HmacSha1Update(mac, be, 4);
  HmacSha1Final(mac, u, kSha1DigestSize);
  WipeMemory(&mac, sizeof mac);
}

// The reference: one output block after another through the HMAC functions, copying
// the keyed base state and reusing the outer-pad state after the first round.
void ScalarBlock(const HmacSha1& base, const std::uint8_t* salt, std::size_t saltLength,
                 std::uint32_t iterations, std::uint32_t index, std::uint8_t* t) noexcept {
  std::uint8_t u[kSha1DigestSize];
  FirstU(base, salt, saltLength, index, u);
  std::memcpy(t, u, kSha1DigestSize);
  HmacSha1OuterCache cache;
  HmacSha1 mac;
  // Starts at 1 because FirstU already did the first round; with one iteration t is simply U1.
  for (std::uint32_t j = 1; j < iterations; ++j) {
    // HmacSha1Final uses up the state, so each round starts again from the base. The round with j
    // = 1 fills the cache; from j = 2 on a round costs one inner and one outer compression.
    mac = base;
    HmacSha1Update(mac, u, kSha1DigestSize);
    HmacSha1Final(mac, u, kSha1DigestSize, &cache);
    for (std::size_t k = 0; k < kSha1DigestSize; ++k) t[k] ^= u[k];
  }
  WipeMemory(u, sizeof u);
  WipeMemory(&mac, sizeof mac);
  WipeMemory(&cache, sizeof cache);
}

// Up to L blocks at a time in SIMD lanes, starting at block index first.
template <int L, typename Kernel>
void LaneBlocks(const HmacSha1& base, const std::uint8_t* salt, std::size_t saltLength,
                std::uint32_t iterations, std::uint32_t first, int count, std::uint8_t* t,
                Kernel kernel) noexcept {
  // The SHA-1 states after the inner and after the outer pad.
  std::uint32_t inner[5], outer[5];
  // The five words are the complete state here: HmacSha1Init hashed exactly one 64-byte block, so
  // nothing is waiting in the buffer.
  std::memcpy(inner, base.sha.h, sizeof inner);
  std::uint8_t pad[kSha1BlockSize];
  // The base is shared by all blocks and must keep its inner pad, so the outer pad (0x36 ^ 0x6A =
  // 0x5C) is built in a local array.
  for (std::size_t i = 0; i < kSha1BlockSize; ++i) pad[i] = static_cast<std::uint8_t>(base.key[i] ^ 0x6A);
  std::memcpy(outer, kInit, sizeof outer);
  Sha1Compress(outer, pad, 1);

  // Indexed by word first and lane second, so the same word of all lanes lies side by side. Lanes
  // from count upwards start at zero and their results are never stored.
  alignas(32) std::uint32_t u[5][L] = {};
  alignas(32) std::uint32_t acc[5][L] = {};
  std::uint8_t bytes[kSha1DigestSize];
  for (int l = 0; l < count; ++l) {
    // The first round stays scalar because the salt can have any length; every later message is a
    // 20-byte digest.
    FirstU(base, salt, saltLength, first + static_cast<std::uint32_t>(l), bytes);
    for (int w = 0; w < 5; ++w) u[w][l] = acc[w][l] = LoadBe32(bytes + 4 * w);
  }
  // U1 is done, so one round fewer remains. The caller raises 0 iterations to 1, which keeps this
  // subtraction from wrapping.
  kernel(inner, outer, u, acc, iterations - 1);
  for (int l = 0; l < count; ++l)
    for (int w = 0; w < 5; ++w) StoreBe32(t + kSha1DigestSize * l + 4 * w, acc[w][l]);
  WipeMemory(inner, sizeof inner);
  WipeMemory(outer, sizeof outer);
  WipeMemory(pad, sizeof pad);
  WipeMemory(u, sizeof u);
  WipeMemory(acc, sizeof acc);
  WipeMemory(bytes, sizeof bytes);
}

}  // namespace

void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength,
                    const std::uint8_t* salt, std::size_t saltLength, std::uint32_t iterations,
                    std::uint8_t* out, std::size_t outLength, Pbkdf2Lanes lanes) noexcept {
  if (outLength == 0) return;
  if (iterations == 0) iterations = 1;
  if (!Pbkdf2LanesAvailable(lanes)) lanes = Pbkdf2Lanes::kBest;
  HmacSha1 base;
  HmacSha1Init(base, password, passwordLength);

  // Rounds up: 32 bytes need (32 + 19) / 20 = 2 blocks, 20 bytes need 1.
  const std::size_t blocks = (outLength + kSha1DigestSize - 1) / kSha1DigestSize;
  std::uint8_t t[8 * kSha1DigestSize];
  std::size_t done = 0;
  while (done < blocks) {
    const std::size_t left = blocks - done;
    // PBKDF2 numbers its blocks from 1, not 0.
    const auto index = static_cast<std::uint32_t>(done + 1);
    // Chosen afresh on each pass, so with kBest and 8 lanes a 180-byte key (9 blocks) runs 8
    // blocks in lanes and the last one scalar.
    Pbkdf2Lanes use = lanes;
    if (use == Pbkdf2Lanes::kBest) {
      // One block gains nothing from lanes. AVX2 wins even with lanes to spare: its
      // three-operand instructions save the register copies SSE2 needs.
      if (left == 1 || iterations == 1) use = Pbkdf2Lanes::kScalar;
      else if (sha1_detail::CpuHasAvx512()) use = Pbkdf2Lanes::kAvx512;
      else if (sha1_detail::CpuHasAvx2()) use = Pbkdf2Lanes::kAvx2;
      else if (sha1_detail::CpuHasSse2()) use = Pbkdf2Lanes::kSse2;
      else use = Pbkdf2Lanes::kScalar;
    }
    std::size_t n = 1;
    if (use == Pbkdf2Lanes::kAvx2 || use == Pbkdf2Lanes::kAvx512) {
      n = left < 8 ? left : 8;
      LaneBlocks<8>(base, salt, saltLength, iterations, index, static_cast<int>(n), t,
                    use == Pbkdf2Lanes::kAvx512 ? sha1_detail::Pbkdf2RoundsAvx512 : sha1_detail::Pbkdf2RoundsAvx2);
    } else if (use == Pbkdf2Lanes::kSse2) {
      n = left < 4 ? left : 4;
      LaneBlocks<4>(base, salt, saltLength, iterations, index, static_cast<int>(n), t,
                    sha1_detail::Pbkdf2RoundsSse2);
    } else {
      ScalarBlock(base, salt, saltLength, iterations, index, t);
    }
    const std::size_t offset = done * kSha1DigestSize;
    // Only the last pass can be cut short: for 50 bytes in scalar mode, the third pass starts at
    // offset 40 and copies 10 of its 20 bytes.
    const std::size_t bytes = outLength - offset < n * kSha1DigestSize ? outLength - offset : n * kSha1DigestSize;
    std::memcpy(out + offset, t, bytes);
    done += n;
  }
  // t can still hold key bytes, including those of the last block beyond outLength that were never
  // handed out.
  WipeMemory(t, sizeof t);
  WipeMemory(&base, sizeof base);
}

}  // namespace tobrix
