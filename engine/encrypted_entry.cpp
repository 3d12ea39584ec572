// encrypted_entry.cpp - the password step of an encrypted entry (traditional cipher or
// AES), the decryption of each loaded chunk, and the AES authentication code check.
#include <algorithm>
#include <cstring>

#include "codec/wipe_memory.h"
#include "engine/front_end_hooks.h"
#include "engine/zip_session.h"
#include "support/text_convert.h"

namespace tobrix {

void ZipSession::SessionProtectionSink::RaiseProtectionFailure(std::u16string_view message) {
  reporter->ReportText(message);
  reporter->Exit(kExitFatal);
}

void ZipSession::DecryptLoaded(std::uint8_t* bytes, std::size_t n) noexcept {
  if (aes_.isAes) {
    aesDecryptor_.Decrypt(bytes, n);
  } else {
    ZipCryptDecrypt(zipCryptKeys_, bytes, n);
  }
}

bool ZipSession::TryPassword(const std::uint8_t* encoded, const std::uint8_t* header, std::uint8_t checkByte) {
  const std::size_t n = std::strlen(reinterpret_cast<const char*>(encoded));
  if (aes_.isAes) {
    const std::size_t salt = AesEntryDecryptor::SaltSize(aes_.strength);
    return aesDecryptor_.TryPassword(aes_.strength, encoded, n, header, header + salt) == AesEntryResult::kOk;
  }
  return CheckZipCryptHeader(zipCryptKeys_, header, encoded, n, checkByte);
}

ZipStatus ZipSession::PrepareEncryptedEntry(const EntryInfo& entry) {
  // The header is read plain: the flag is off while it is read.
  std::uint8_t header[AesEntryDecryptor::HeaderSize(3) > kZipCryptHeaderSize ? AesEntryDecryptor::HeaderSize(3)
                                                                             : kZipCryptHeaderSize];
  const std::size_t headerSize = aes_.isAes ? AesEntryDecryptor::HeaderSize(aes_.strength) : kZipCryptHeaderSize;
  encrypted_ = false;
  LimitInputToEntry();
  for (std::size_t i = 0; i < headerSize; ++i) {
    const int b = ReadEntryByte();
    header[i] = b < 0 ? 0xFF : static_cast<std::uint8_t>(b);
  }
  encrypted_ = true;
  RestoreInput();
  const std::uint8_t checkByte = ZipCryptCheckByte(entry.dataDescriptor, local_.dosTime, local_.crc32);

  for (;;) {
    if (!password_.IsSet() && !hooks_.RequestPassword(1, name_, password_)) return kZipPasswordCancelled;
    char16_t wide[ProtectedPassword::kUnits];
    std::uint8_t encoded[ProtectedPassword::kUnits];
    password_.Get(wide);
    (void)WideToAnsi(wide, reinterpret_cast<char*>(encoded), sizeof encoded);
    encoded[sizeof encoded - 1] = 0;
    bool passed = TryPassword(encoded, header, checkByte);
    if (!passed && !IsAsciiWide(wide)) {
      // The archiver may have encoded the password as UTF-8 rather than the code page.
      EncodeUtf8(wide, reinterpret_cast<char*>(encoded), sizeof encoded);
      passed = TryPassword(encoded, header, checkByte);
    }
    WipeMemory(wide, sizeof wide);
    WipeMemory(encoded, sizeof encoded);
    if (passed) break;
    password_.Clear();
    ShowEntryMessage(132);
  }
  if (aes_.isAes) {
    if (AesEntryDecryptor::CheckDataLength(compressedLeft_) != AesEntryResult::kOk) return kZipError;
    compressedLeft_ -= static_cast<std::int64_t>(AesEntryDecryptor::kMacSize);
  }
  // Bytes of the entry already buffered are decrypted now; later chunks as they load.
  const std::int64_t buffered = std::min(compressedLeft_, cursor_.count);
  if (buffered > 0) DecryptLoaded(const_cast<std::uint8_t*>(cursor_.next), static_cast<std::size_t>(buffered));
  return kZipOk;
}

bool ZipSession::CheckAesEntryMac() {
  RestoreInput();
  // A read past the data's end leaves the count below zero; the code follows the data.
  compressedLeft_ = std::max<std::int64_t>(compressedLeft_, 0) + static_cast<std::int64_t>(AesEntryDecryptor::kMacSize);
  LimitInputToEntry();
  encrypted_ = false;
  std::uint8_t stored[AesEntryDecryptor::kMacSize];
  for (std::uint8_t& b : stored) {
    const int v = ReadEntryByte();
    b = v < 0 ? 0xFF : static_cast<std::uint8_t>(v);
  }
  encrypted_ = true;
  return aesDecryptor_.CheckMac(stored) == AesEntryResult::kOk;
}

}  // namespace tobrix
