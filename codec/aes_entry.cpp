// aes_entry.cpp - the AES entry layer: key derivation, verifier, CTR decryption with the
// MAC over the ciphertext, and the authentication code check.
#include "codec/aes_entry.h"

#include <cstring>

#include "codec/sha1_internal.h"
#include "codec/wipe_memory.h"

namespace tobrix {

AesEntryDecryptor::~AesEntryDecryptor() { Wipe(); }

// Every member is plain data and all zeros is the unkeyed state, so the whole object,
// padding included, is overwritten at once.
void AesEntryDecryptor::Wipe() noexcept { WipeMemory(this, sizeof *this); }

bool AesEntryDecryptor::DeriveKeys(int strength, const std::uint8_t* password, std::size_t n,
                                   const std::uint8_t* salt, std::uint8_t* verifier,
                                   AesImpl impl) noexcept {
  Wipe();
  const std::size_t saltSize = SaltSize(strength);
  if (saltSize == 0) return false;
  const std::size_t keySize = KeySize(strength);
  // AES key, MAC key of the same length, 2-byte verifier.
  std::uint8_t derived[2 * 32 + kVerifierSize];
  const std::size_t derivedSize = 2 * keySize + kVerifierSize;
  Pbkdf2HmacSha1(password, n, salt, saltSize, kIterations, derived, derivedSize);
  const bool keyOk = AesSetKey(cipher_, derived, static_cast<unsigned>(keySize * 8), impl);
  HmacSha1Init(mac_, derived + keySize, keySize);
  verifier[0] = derived[2 * keySize];
  verifier[1] = derived[2 * keySize + 1];
  WipeMemory(derived, sizeof derived);
  if (!keyOk) {
    Wipe();
    return false;
  }
  strength_ = strength;
  position_ = 16;
  keyed_ = true;
  macOpen_ = true;
  return true;
}

AesEntryResult AesEntryDecryptor::TryPassword(int strength, const std::uint8_t* password,
                                              std::size_t n, const std::uint8_t* salt,
                                              const std::uint8_t* storedVerifier,
                                              AesImpl impl) noexcept {
  std::uint8_t verifier[kVerifierSize];
  if (!DeriveKeys(strength, password, n, salt, verifier, impl)) return AesEntryResult::kBadStrength;
  if (verifier[0] != storedVerifier[0] || verifier[1] != storedVerifier[1]) {
    Wipe();
    return AesEntryResult::kWrongPassword;
  }
  return AesEntryResult::kOk;
}

void AesEntryDecryptor::Decrypt(std::uint8_t* data, std::size_t n) noexcept {
  if (!keyed_ || n == 0) return;
  if (macOpen_ && cipher_.hardware && sha1_detail::CpuHasAvx2Bmi2()) {
    // MAC and decryption in one pass over whole 64-byte blocks. The MAC has hashed as
    // many bytes as have been decrypted, so at a 64-byte boundary of the MAC the
    // keystream is at a block boundary too.
    const std::size_t used = static_cast<std::size_t>(mac_.sha.count % kSha1BlockSize);
    const std::size_t head = used == 0 ? 0 : (kSha1BlockSize - used < n ? kSha1BlockSize - used : n);
    if (head != 0) {
      DecryptSeparately(data, head);
      data += head;
      n -= head;
    }
    const std::size_t blocks = n / kSha1BlockSize;
    if (blocks != 0) {
      sha1_detail::Sha1CompressCtr(mac_.sha.h, data, blocks, cipher_, counter_);
      mac_.sha.count += blocks * kSha1BlockSize;
      data += blocks * kSha1BlockSize;
      n -= blocks * kSha1BlockSize;
    }
    if (n != 0) DecryptSeparately(data, n);
    return;
  }
  DecryptSeparately(data, n);
}

void AesEntryDecryptor::DecryptSeparately(std::uint8_t* data, std::size_t n) noexcept {
  if (macOpen_) HmacSha1Update(mac_, data, n);
  // Rest of the last keystream block first.
  while (position_ < 16 && n > 0) {
    *data++ ^= keystream_[position_++];
    --n;
  }
  const std::size_t blocks = n / kAesBlockSize;
  if (blocks != 0) {
    AesCtrXorBlocks(cipher_, counter_, data, blocks, keystream_);
    data += blocks * kAesBlockSize;
    n -= blocks * kAesBlockSize;
  }
  if (n != 0) {
    // A partial block: keep its keystream for the next chunk.
    std::memset(keystream_, 0, sizeof keystream_);
    AesCtrXorBlocks(cipher_, counter_, keystream_, 1);
    for (position_ = 0; position_ < n; ++position_) data[position_] ^= keystream_[position_];
  }
}

void AesEntryDecryptor::FinishMac(std::uint8_t* out) noexcept {
  if (!keyed_ || !macOpen_) {
    std::memset(out, 0, kMacSize);
    return;
  }
  HmacSha1Final(mac_, out, kMacSize);
  macOpen_ = false;
}

AesEntryResult AesEntryDecryptor::CheckMac(const std::uint8_t* stored) noexcept {
  const bool wasOpen = keyed_ && macOpen_;
  std::uint8_t computed[kMacSize];
  FinishMac(computed);
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < kMacSize; ++i) diff |= static_cast<std::uint8_t>(computed[i] ^ stored[i]);
  WipeMemory(computed, sizeof computed);
  Wipe();
  return wasOpen && diff == 0 ? AesEntryResult::kOk : AesEntryResult::kMacMismatch;
}

}  // namespace tobrix
