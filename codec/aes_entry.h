// aes_entry.h - decryption and authentication of AES-encrypted entries: key derivation
// from the password and salt, the password verifier, counter-mode decryption with the
// MAC over the ciphertext, and the check of the 10-byte authentication code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/aes.h"
#include "codec/sha1.h"

namespace tobrix {

// Results of the AES entry layer.
enum class AesEntryResult : int {
  kOk = 0,             // verifier or authentication code matched
  kWrongPassword = 1,  // the derived verifier differs from the stored one
  kTooShort = 2,       // fewer than 10 bytes left for the authentication code
  kBadStrength = 3,    // strength not 1, 2 or 3; nothing was derived
  kMacMismatch = 4,    // authentication code differs: damaged data or a wrong password
};

// One per extraction run. Keyed by each password try, it then decrypts the entry's data
// chunk by chunk and checks the authentication code at the end. Its memory holds key
// material: Wipe() (also run by the destructor) overwrites all of it with zeros.
class AesEntryDecryptor {
 public:
  static constexpr std::size_t kMacSize = 10;
  static constexpr std::size_t kVerifierSize = 2;
  static constexpr std::uint32_t kIterations = 1000;

  // Salt length for a strength (8, 12, 16), 0 for any other strength.
  [[nodiscard]] static constexpr std::size_t SaltSize(int strength) noexcept {
    return strength >= 1 && strength <= 3 ? 4u * static_cast<std::size_t>(strength) + 4u : 0u;
  }
  // AES key length in bytes (16, 24, 32), 0 for any other strength.
  [[nodiscard]] static constexpr std::size_t KeySize(int strength) noexcept {
    return strength >= 1 && strength <= 3 ? 8u * static_cast<std::size_t>(strength) + 8u : 0u;
  }
  // Bytes in front of the encrypted data: salt and verifier (0 for a bad strength).
  [[nodiscard]] static constexpr std::size_t HeaderSize(int strength) noexcept {
    return SaltSize(strength) == 0 ? 0u : SaltSize(strength) + kVerifierSize;
  }
  // The length check after an accepted password: kTooShort when fewer than 10 compressed
  // bytes remain behind salt and verifier, kOk otherwise.
  [[nodiscard]] static constexpr AesEntryResult CheckDataLength(std::int64_t bytesLeft) noexcept {
    return bytesLeft < static_cast<std::int64_t>(kMacSize) ? AesEntryResult::kTooShort
                                                           : AesEntryResult::kOk;
  }

  AesEntryDecryptor() noexcept = default;
  ~AesEntryDecryptor();
  AesEntryDecryptor(const AesEntryDecryptor&) = delete;
  AesEntryDecryptor& operator=(const AesEntryDecryptor&) = delete;

  // Derives the keys (PBKDF2-HMAC-SHA1, 1,000 iterations, 16 * strength + 18 bytes) from
  // the encoded password (no terminator) and the salt (SaltSize(strength) bytes), keys
  // the cipher and the MAC, resets the counter, and writes the 2-byte verifier to
  // verifier. False (nothing derived, decryptor wiped) for a bad strength.
  [[nodiscard]] bool DeriveKeys(int strength, const std::uint8_t* password, std::size_t n,
                                const std::uint8_t* salt, std::uint8_t* verifier,
                                AesImpl impl = AesImpl::kBest) noexcept;

  // One password try: DeriveKeys, then the derived verifier against storedVerifier.
  // kOk leaves the decryptor keyed for the entry; kWrongPassword and kBadStrength leave
  // it wiped.
  [[nodiscard]] AesEntryResult TryPassword(int strength, const std::uint8_t* password,
                                           std::size_t n, const std::uint8_t* salt,
                                           const std::uint8_t* storedVerifier,
                                           AesImpl impl = AesImpl::kBest) noexcept;

  // Decrypts n bytes of the entry's encrypted data in place, continuing where the last
  // call stopped: the ciphertext goes into the MAC first, then is XORed with the
  // keystream. Chunks may have any length. Does nothing when not keyed.
  void Decrypt(std::uint8_t* data, std::size_t n) noexcept;

  // Finishes the MAC and writes its first 10 bytes to out (zeros when not keyed). The
  // MAC is used up: a second call without a new derivation gives zeros.
  void FinishMac(std::uint8_t* out) noexcept;

  // The end of an entry: FinishMac, compare with the 10 stored bytes (in time that does
  // not depend on where they differ), then Wipe. kOk or kMacMismatch; kMacMismatch also
  // when the decryptor was not keyed.
  [[nodiscard]] AesEntryResult CheckMac(const std::uint8_t* stored) noexcept;

  // Overwrites the whole decryptor (round keys, counter, keystream, MAC state, every
  // byte of the object) with zeros; it is then unkeyed.
  void Wipe() noexcept;

  [[nodiscard]] bool Keyed() const noexcept { return keyed_; }
  [[nodiscard]] int Strength() const noexcept { return strength_; }

 private:
  // Decrypt for any bytes: the MAC over all of them, then the keystream.
  void DecryptSeparately(std::uint8_t* data, std::size_t n) noexcept;

  AesCipher cipher_;
  alignas(16) std::uint8_t counter_[16] = {};    // 128-bit little-endian block counter
  alignas(16) std::uint8_t keystream_[16] = {};  // the encrypted counter
  std::size_t position_ = 0;                     // next keystream byte; 16 = used up
  int strength_ = 0;
  bool keyed_ = false;
  bool macOpen_ = false;
  HmacSha1 mac_;
};

}  // namespace tobrix
