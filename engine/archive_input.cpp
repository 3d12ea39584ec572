// archive_input.cpp - the buffered archive input (header bytes, entry bytes with the
// entry's limits, positioning) and the output sink with its size cap and CRC-32.
#include <algorithm>
#include <cstring>

#include "codec/crc32.h"
#include "engine/disk_file.h"
#include "engine/zip_session.h"

namespace tobrix {

// Hands out archive bytes from one buffered cursor in two modes, and passes extracted bytes on to
// the output. Entry reading stops at the entry's compressed size and decrypts each loaded block if
// needed, while header reading crosses blocks freely. Bytes in the buffer behind the entry are set
// aside until RestoreInput joins them to the cursor again. SeekArchive reuses a loaded block, and
// FlushOutput applies the size cap and the CRC.
int ZipSession::ReadEntryByte() {
  if (cursor_.count > 0) {
    --cursor_.count;
    return *cursor_.next++;
  }
  if (compressedLeft_ <= 0) {
    // A read past the end shows as a negative value (ProcessEntry keeps the size far
    // from the bottom of the range).
    --compressedLeft_;
    cursor_.count = 0;
    return -1;
  }
  std::uint8_t* start = buffer_.data();
  const std::size_t got = FillInputBuffer(start, kInputBlock);
  if (got == 0) {
    cursor_.count = 0;
    return -1;
  }
  // The position moves by a whole block even after a short read, so it stays comparable with the
  // block starts SeekArchive computes; a negative value means unknown and is kept.
  if (bufferFilePos_ >= 0) bufferFilePos_ += static_cast<std::int64_t>(kInputBlock);
  cursor_.next = start;
  cursor_.count = static_cast<std::int64_t>(got);
  LimitInputToEntry();
  // Decryption comes after the limit, so bytes set aside behind the entry stay as stored and the
  // keys advance over entry bytes only.
  if (encrypted_ && cursor_.count > 0) DecryptLoaded(start, static_cast<std::size_t>(cursor_.count));
  --cursor_.count;
  return *cursor_.next++;
}

void ZipSession::LimitInputToEntry() noexcept {
  if (compressedLeft_ < cursor_.count) {
    const std::int64_t keep = std::max<std::int64_t>(compressedLeft_, 0);
    // With 500 bytes buffered and 100 left in the entry, 100 stay readable, 400 are set aside and
    // compressedLeft_ drops to 0.
    setAsidePos_ = cursor_.next + keep;
    setAsideCount_ = cursor_.count - keep;
    hasSetAside_ = true;
    cursor_.count = keep;
  }
  compressedLeft_ -= cursor_.count;
}

void ZipSession::RestoreInput() noexcept {
  if (cursor_.count > 0) compressedLeft_ += cursor_.count;
  if (hasSetAside_) {
    const std::int64_t k = std::max<std::int64_t>(compressedLeft_, 0);
    compressedLeft_ = k;
    // If 30 of those 100 bytes are unread, the cursor steps back 30 from the set-aside position
    // and holds 430 bytes, one unbroken run again.
    cursor_.count = setAsideCount_ + k;
    cursor_.next = setAsidePos_ - k;
    hasSetAside_ = false;
    setAsidePos_ = nullptr;
    setAsideCount_ = 0;
  } else if (cursor_.count < 0) {
    cursor_.count = 0;
  }
}

std::size_t ZipSession::ReadHeaderBytes(std::uint8_t* destination, std::size_t n) {
  std::size_t copied = 0;
  while (copied < n) {
    if (cursor_.count <= 0) {
      std::uint8_t* start = buffer_.data();
      const std::size_t got = FillInputBuffer(start, kInputBlock);
      if (got == 0) {
        cursor_.count = 0;
        break;
      }
      if (bufferFilePos_ >= 0) bufferFilePos_ += static_cast<std::int64_t>(kInputBlock);
      cursor_.next = start;
      cursor_.count = static_cast<std::int64_t>(got);
    }
    const std::size_t take = std::min<std::size_t>(n - copied, static_cast<std::size_t>(cursor_.count));
    std::memcpy(destination + copied, cursor_.next, take);
    cursor_.next += take;
    cursor_.count -= static_cast<std::int64_t>(take);
    copied += take;
  }
  return copied;
}

ZipStatus ZipSession::SeekArchive(std::int64_t offset) {
  // A sum past the largest file position counts as one before the file: neither exists.
  std::int64_t p = 0;
  if (__builtin_add_overflow(offset, prefixLength_, &p) || p < 0) return kZipBadError;
  const std::int64_t r = p % static_cast<std::int64_t>(kInputBlock);
  const std::int64_t block = p - r;
  std::uint8_t* start = buffer_.data();
  if (block == bufferFilePos_) {
    // Consumed plus unread bytes give the loaded size, so subtracting r yields what remains from
    // the new position without a read.
    cursor_.count += (cursor_.next - start) - r;
    cursor_.next = start + r;
    return kZipOk;
  }
  archive_->Seek(block, 0);
  bufferFilePos_ = archive_->Tell();
  filePosition_ = bufferFilePos_;
  const std::size_t got = archive_->Read(start, kInputBlock);
  filePosition_ += static_cast<std::int64_t>(got);
  cursor_.next = start + r;
  cursor_.count = static_cast<std::int64_t>(got) - r;
  if (got < 1) {
    cursor_.count = 0;
    return kZipEndOfData;
  }
  return kZipOk;
}

void ZipSession::FlushOutput(const std::uint8_t* bytes, std::size_t n) {
  const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, uncompressedLeft_));
  uncompressedLeft_ -= m;
  if (m == 0) return;
  runningCrc_ = Crc32Update(runningCrc_, bytes, m);
  // Bytes above the cap are dropped and enter neither the CRC nor the file; without an open output
  // the CRC still runs.
  if (output_ != nullptr && output_->IsOpened()) (void)output_->Write(bytes, m);
}

}  // namespace tobrix
