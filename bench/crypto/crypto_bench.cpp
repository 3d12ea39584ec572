// crypto_bench.cpp - measures AES-CTR (table and AES instructions), the AES entry layer
// (CTR plus HMAC-SHA1 per 8,192-byte chunk), SHA-1 and PBKDF2 derivations per strength
// on every lane set, and runs the peers (openssl speed, hashlib.pbkdf2_hmac) in the same
// run so the ratios compare like with like.
//   crypto_bench [--no-peers]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/aes.h"
#include "codec/aes_entry.h"
#include "codec/sha1.h"
#include "codec/zip_crypt.h"

namespace {

using namespace tobrix;
using Clock = std::chrono::steady_clock;

// Runs body(repetitions) until at least 0.4 s have passed; best rate of three runs in
// units per second (units = what one repetition processes).
template <typename Body>
double Rate(double unitsPerRep, Body body) {
  // Only the last batch of each run counts: reps starts again at 1 and doubles until one batch
  // alone lasts 0.4 s, so the shorter batches before it act as warm-up. If a repetition takes 1
  // ms, 256 of them last 0.256 s and are discarded, while 512 last 0.512 s; at 0.008192 units per
  // repetition that gives 8.192 units per second. body has to do exactly as many repetitions as it
  // is told, or the rate is wrong.
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    std::size_t reps = 1;
    for (;;) {
      const auto start = Clock::now();
      body(reps);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      if (s >= 0.4) {
        best = std::max(best, unitsPerRep * static_cast<double>(reps) / s);
        break;
      }
      reps *= 2;
    }
  }
  return best;
}

// A multiple of both block sizes, 512 AES blocks of 16 bytes or 128 SHA-1 blocks of 64, so the
// per-buffer block counts below divide without a remainder.
constexpr std::size_t kBuffer = 8192;  // the reader's chunk

// counter and data carry over from one repetition to the next, so each block meets a new counter
// value and no time goes into resetting them. The key is expanded before Rate starts its clock; a
// key size that AesSetKey refuses gives 0.
double AesCtrMBps(unsigned bits, AesImpl impl) {
  std::vector<std::uint8_t> key(bits / 8, 0x5A), data(kBuffer, 0x11);
  AesCipher c;
  if (!AesSetKey(c, key.data(), bits, impl)) return 0;
  std::uint8_t counter[16] = {};
  return Rate(kBuffer / 1e6, [&](std::size_t reps) {
    for (std::size_t i = 0; i < reps; ++i) AesCtrXorBlocks(c, counter, data.data(), kBuffer / 16);
  });
}

// DeriveKeys runs once, outside the timed body, so the cost of PBKDF2 is not in the figure. The
// MAC is never finished here, which keeps it open and makes each Decrypt both hash and decrypt its
// chunk. The 16-byte salt covers the longest one in use, 4 * 3 + 4 bytes at strength 3.
double EntryMBps(int strength, AesImpl impl) {
  std::vector<std::uint8_t> data(kBuffer, 0x22), salt(16, 3);
  const std::uint8_t pw[] = "benchmark";
  AesEntryDecryptor d;
  std::uint8_t verifier[2];
  if (!d.DeriveKeys(strength, pw, 9, salt.data(), verifier, impl)) return 0;
  return Rate(kBuffer / 1e6, [&](std::size_t reps) {
    for (std::size_t i = 0; i < reps; ++i) d.Decrypt(data.data(), kBuffer);
  });
}

// All repetitions extend a single message that is never finished, so padding and the final digest
// stay out of the figure.
double Sha1MBps() {
  std::vector<std::uint8_t> data(kBuffer, 0x33);
  Sha1 sha;
  return Rate(kBuffer / 1e6, [&](std::size_t reps) {
    for (std::size_t i = 0; i < reps; ++i) Sha1Update(sha, data.data(), kBuffer);
  });
}

// One compression implementation straight over 8,192-byte buffers.
double Sha1CompressMBps(Sha1Impl impl) {
  std::vector<std::uint8_t> data(kBuffer, 0x33);
  Sha1 sha;
  return Rate(kBuffer / 1e6, [&](std::size_t reps) {
    // Works on sha.h directly, so whatever Sha1Update does around the compression is not timed.
    for (std::size_t i = 0; i < reps; ++i) Sha1CompressWith(impl, sha.h, data.data(), kBuffer / kSha1BlockSize);
  });
}

double ZipCryptMBps() {
  std::vector<std::uint8_t> data(kBuffer, 0x44);
  ZipCryptKeys keys;
  const std::uint8_t pw[] = "secret";
  // The keys are set up once and then roll on through all buffers. The length 6 leaves out the
  // terminating zero of the literal.
  InitZipCryptKeys(keys, pw, 6);
  return Rate(kBuffer / 1e6, [&](std::size_t reps) {
    for (std::size_t i = 0; i < reps; ++i) ZipCryptDecrypt(keys, data.data(), kBuffer);
  });
}

double DerivationsPerSecond(int strength, Pbkdf2Lanes lanes) {
  const std::uint8_t pw[] = "benchmark";
  std::uint8_t salt[16] = {1, 2, 3}, out[66];
  // Two keys of 8 * strength + 8 bytes and a 2-byte verifier: 34, 50 or 66 bytes, the last filling
  // out exactly. PBKDF2 assembles this from 20-byte SHA-1 outputs, so a derivation needs 2, 3 or 4
  // output blocks, each with its own 1,000 iterations.
  const std::size_t n = 16 * static_cast<std::size_t>(strength) + 18;
  return Rate(1, [&](std::size_t reps) {
    for (std::size_t i = 0; i < reps; ++i) Pbkdf2HmacSha1(pw, 9, salt, 4u * strength + 4, 1000, out, n, lanes);
  });
}

// Runs a command and returns its standard output (empty when it cannot be run).
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // The exit status is dropped; callers notice a failed command by output that they cannot
    // parse.
    pclose(p);
  }
  return out;
}

// openssl speed's rate for 8,192-byte blocks in MB/s, best of runs runs of 1 s (three,
// like our own best of three), 0 when unavailable.
double OpensslMBps(const std::string& algorithm, const std::string& label, int runs = 3) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string out = Capture("openssl speed -seconds 1 -bytes 8192 " + algorithm + " 2>/dev/null");
    // Searching from the end finds the last mention of the label, even if the name also occurs
    // earlier in the output. atof then skips the padding and stops at the trailing k, so
    // 1234567.89k becomes 1234.57 MB/s.
    const std::size_t at = out.rfind(label);
    if (at == std::string::npos) return 0;
    best = std::max(best, std::atof(out.c_str() + at + label.size()) / 1000.0);  // in 1000s of bytes/s
  }
  return best;
}

// Mirrors DerivationsPerSecond: same password, salt length, iteration count and output length, and
// the best of three loops of at least 0.4 s. The salt is bytes(N), which is N zero bytes; its
// content does not change the amount of work.
double HashlibDerivations(int strength) {
  const std::string n = std::to_string(16 * strength + 18), salt = std::to_string(4 * strength + 4);
  const std::string out = Capture(
      "python3 -c \"import hashlib,time\nbest=0\nfor r in range(3):\n  t=time.perf_counter();k=0\n"
      "  while time.perf_counter()-t<0.4:\n    hashlib.pbkdf2_hmac('sha1',b'benchmark',bytes(" + salt +
      "),1000," + n + ");k+=1\n  best=max(best,k/(time.perf_counter()-t))\nprint(best)\" 2>/dev/null");
  // If Python cannot run, the output is empty, atof returns 0 and Row prints no comparison.
  return std::atof(out.c_str());
}

void Row(const char* what, double ours, double peer, const char* peerName) {
  // A peer of 0 means there is no measurement, and the test also keeps the division below from
  // using it. A ratio above 1 means ours is faster: 3000 against 2000 prints 1.50.
  if (peer > 0)
    std::printf("%-44s %10.1f   %-26s %10.1f   ratio %.2f\n", what, ours, peerName, peer, ours / peer);
  else
    std::printf("%-44s %10.1f\n", what, ours);
}

}  // namespace

int main(int argc, char** argv) {
  // Recognized as the first argument only; with anything else there the peers still run.
  const bool peers = !(argc > 1 && std::strcmp(argv[1], "--no-peers") == 0);
  std::printf("AES instructions: %s; PBKDF2 lanes: SSE2 %s, AVX2 %s, AVX-512VL %s\n\n",
              AesHardwareAvailable() ? "yes" : "no", Pbkdf2LanesAvailable(Pbkdf2Lanes::kSse2) ? "yes" : "no",
              Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx2) ? "yes" : "no",
              Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx512) ? "yes" : "no");
  std::printf("MB/s over 8,192-byte buffers (1 MB = 10^6 bytes)\n");
  for (unsigned bits : {128u, 192u, 256u}) {
    const std::string t = "AES-" + std::to_string(bits) + "-CTR table";
    const std::string h = "AES-" + std::to_string(bits) + "-CTR AES instructions";
    const std::string peerLabel = "AES-" + std::to_string(bits) + "-CTR";
    // Measured once per key size, so the table row and the AES instructions row are divided by the
    // same figure.
    const double peer = peers ? OpensslMBps("-evp aes-" + std::to_string(bits) + "-ctr", peerLabel) : 0;
    Row(t.c_str(), AesCtrMBps(bits, AesImpl::kTable), peer, "openssl speed -evp");
    if (AesHardwareAvailable()) Row(h.c_str(), AesCtrMBps(bits, AesImpl::kBest), peer, "openssl speed -evp");
  }
  // SHA-1 and its peer take turns, three rounds, best of each: the machine's speed drifts
  // by more than the differences measured, and this way both see the same drift.
  struct ShaRow {
    const char* what;
    Sha1Impl impl;
    // When true, the row is timed through Sha1MBps and impl is not looked at; when false, impl
    // goes to Sha1CompressWith.
    bool update;
    double best;
  };
  std::vector<ShaRow> shaRows{{"SHA-1 scalar compression", Sha1Impl::kScalar, false, 0}};
  if (Sha1ImplAvailable(Sha1Impl::kSsse3)) shaRows.push_back({"SHA-1 SSSE3 schedule", Sha1Impl::kSsse3, false, 0});
  if (Sha1ImplAvailable(Sha1Impl::kAvx2)) shaRows.push_back({"SHA-1 AVX2+BMI2 schedule", Sha1Impl::kAvx2, false, 0});
  if (Sha1ImplAvailable(Sha1Impl::kAvx512))
    shaRows.push_back({"SHA-1 AVX-512VL+BMI2 schedule", Sha1Impl::kAvx512, false, 0});
  shaRows.push_back({"SHA-1 (Sha1Update, chosen at run time)", Sha1Impl::kBest, true, 0});
  double shaPeer = 0;
  for (int round = 0; round < 3; ++round) {
    // One openssl run per call, because the surrounding loop already supplies the three rounds.
    if (peers) shaPeer = std::max(shaPeer, OpensslMBps("sha1", "sha1", 1));
    for (auto& r : shaRows) r.best = std::max(r.best, r.update ? Sha1MBps() : Sha1CompressMBps(r.impl));
  }
  for (const auto& r : shaRows) Row(r.what, r.best, shaPeer, "openssl speed sha1");
  for (int s = 1; s <= 3; ++s) {
    const std::string w = "AES entry decrypt+MAC, strength " + std::to_string(s) + " table";
    Row(w.c_str(), EntryMBps(s, AesImpl::kTable), 0, "");
    if (AesHardwareAvailable()) {
      const std::string h = "AES entry decrypt+MAC, strength " + std::to_string(s) + " AES instr.";
      Row(h.c_str(), EntryMBps(s, AesImpl::kBest), 0, "");
    }
  }
  Row("Traditional cipher", ZipCryptMBps(), 0, "");

  std::printf("\nPBKDF2-HMAC-SHA1, 1,000 iterations: derivations per second\n");
  for (int s = 1; s <= 3; ++s) {
    // Measured once per strength, so the ratios of all lane rows share one denominator and can be
    // compared with each other.
    const double peer = peers ? HashlibDerivations(s) : 0;
    const std::string base = "strength " + std::to_string(s) + " (" + std::to_string(16 * s + 18) + " bytes) ";
    Row((base + "scalar").c_str(), DerivationsPerSecond(s, Pbkdf2Lanes::kScalar), peer, "hashlib.pbkdf2_hmac");
    if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kSse2))
      Row((base + "SSE2 4 lanes").c_str(), DerivationsPerSecond(s, Pbkdf2Lanes::kSse2), peer, "hashlib.pbkdf2_hmac");
    if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx2))
      Row((base + "AVX2 8 lanes").c_str(), DerivationsPerSecond(s, Pbkdf2Lanes::kAvx2), peer, "hashlib.pbkdf2_hmac");
    if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx512))
      Row((base + "AVX-512VL 8 lanes").c_str(), DerivationsPerSecond(s, Pbkdf2Lanes::kAvx512), peer,
          "hashlib.pbkdf2_hmac");
    Row((base + "chosen at run time").c_str(), DerivationsPerSecond(s, Pbkdf2Lanes::kBest), peer,
        "hashlib.pbkdf2_hmac");
  }
  return 0;
}
