// inflate_fixture.h - a fake decoder host over a byte vector and a bit writer for crafted streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/inflate.h"

namespace tobrix::testing {

// Hands out the input in chunks like the engine's 8,192-byte reader; records every call.
class FakeHost : public InflateHost {
 public:
  explicit FakeHost(std::vector<std::uint8_t> input, std::size_t chunk = 8192)
      : input_(std::move(input)), chunk_(chunk) {}

  EntryInputCursor& EntryInput() noexcept override { return cursor_; }
  int ReadEntryByte() override {
    if (cursor_.count > 0) {
      --cursor_.count;
      return *cursor_.next++;
    }
    if (pos_ >= input_.size()) {
      ++endCalls;
      cursor_.count = 0;
      return -1;
    }
    const std::size_t n = std::min(chunk_, input_.size() - pos_);
    cursor_.next = input_.data() + pos_;
    cursor_.count = static_cast<std::int64_t>(n) - 1;
    pos_ += n;
    ++refills;
    return *cursor_.next++;
  }
  void FlushOutput(const std::uint8_t* bytes, std::size_t n) override {
    output.insert(output.end(), bytes, bytes + n);
    flushes.push_back(n);
  }
  void PumpMessages() override {
    ++pumps;
    events += 'P';
  }
  bool CancelRequested() override {
    ++cancelPolls;
    events += 'C';
    return cancelAfterPolls >= 0 && cancelPolls > cancelAfterPolls;
  }
  void ReportProgress() override { events += 'R'; }

  // Input bytes the decoder has taken from the reader (cursor position afterwards).
  [[nodiscard]] std::size_t Consumed() const { return pos_ - static_cast<std::size_t>(std::max<std::int64_t>(cursor_.count, 0)); }

  std::vector<std::uint8_t> output;
  std::vector<std::size_t> flushes;
  std::string events;
  int pumps = 0;
  int cancelPolls = 0;
  int cancelAfterPolls = -1;  // CancelRequested answers true from poll number n + 1 on
  int endCalls = 0;
  int refills = 0;

 private:
  std::vector<std::uint8_t> input_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  EntryInputCursor cursor_;
};

// Writes Deflate bit fields (least significant bit first) and Huffman codes (most
// significant bit first), with helpers for the fixed code.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1u);
  }
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1u);
  }
  void Header(bool last, int type) {
    Put(last ? 1 : 0, 1);
    Put(static_cast<std::uint32_t>(type), 2);
  }
  void FixedSymbol(unsigned sym) {
    if (sym < 144) PutCode(0x30 + sym, 8);
    else if (sym < 256) PutCode(0x190 + sym - 144, 9);
    else if (sym < 280) PutCode(sym - 256, 7);
    else PutCode(0xC0 + sym - 280, 8);
  }
  void FixedDistance(unsigned sym) { PutCode(sym, 5); }
  void AlignToByte() {
    while (bitCount_ != 0) PutBit(0);
  }
  [[nodiscard]] std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    if (bitCount_ != 0) out.push_back(current_);
    return out;
  }
  [[nodiscard]] std::size_t BitLength() const { return bytes_.size() * 8 + bitCount_; }

 private:
  void PutBit(std::uint32_t b) {
    current_ |= static_cast<std::uint8_t>(b << bitCount_);
    if (++bitCount_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      bitCount_ = 0;
    }
  }
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int bitCount_ = 0;
};

// A dynamic block header whose code-length code gives symbols 0..15 four bits each, so
// any literal/length and distance lengths (0..15) can be sent directly.
inline void DynamicHeader(BitWriter& w, bool last, const std::vector<std::uint8_t>& litLengths,
                          const std::vector<std::uint8_t>& distLengths) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Header(last, 2);
  w.Put(static_cast<std::uint32_t>(litLengths.size() - 257), 5);
  w.Put(static_cast<std::uint32_t>(distLengths.size() - 1), 5);
  w.Put(19 - 4, 4);
  for (int i = 0; i < 19; ++i) w.Put(order[i] >= 16 ? 0 : 4, 3);
  for (std::uint8_t l : litLengths) w.PutCode(l, 4);
  for (std::uint8_t l : distLengths) w.PutCode(l, 4);
}

// Canonical codes for a set of lengths (for writing symbols of a crafted dynamic block).
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size());
  std::uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

}  // namespace tobrix::testing
