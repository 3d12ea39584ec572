// inflate_fuzz.cpp - the Deflate/Deflate64 decoder on arbitrary bytes; where zlib decodes
// the bytes as one complete raw Deflate stream, our output must equal zlib's.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/inflate.h"

namespace {

// Feeds the input to the decoder in chunks of a chosen size and gathers the output, which is then
// compared with zlib's. The first input byte picks the format and chunk size, and the rest is the
// stream. The decoder and ReadEntryByte share the cursor: bytes are taken from it until its count
// reaches 0, then the next chunk is set up.
class Host : public tobrix::InflateHost {
 public:
  Host(const std::uint8_t* data, std::size_t size, std::size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
  tobrix::EntryInputCursor& EntryInput() noexcept override { return cursor_; }
  int ReadEntryByte() override {
    if (cursor_.count > 0) {
      --cursor_.count;
      return *cursor_.next++;
    }
    if (pos_ >= size_) {
      cursor_.count = 0;
      return -1;
    }
    const std::size_t n = chunk_ < size_ - pos_ ? chunk_ : size_ - pos_;
    cursor_.next = data_ + pos_;
    // One less than the chunk, as its first byte is returned right here: a chunk of 8 leaves a
    // count of 7.
    cursor_.count = static_cast<std::int64_t>(n) - 1;
    pos_ += n;
    return *cursor_.next++;
  }
  void FlushOutput(const std::uint8_t* b, std::size_t n) override { out.insert(out.end(), b, b + n); }
  void PumpMessages() override {}
  bool CancelRequested() override { return false; }
  void ReportProgress() override {}
  std::vector<std::uint8_t> out;

 private:
  const std::uint8_t* data_;
  std::size_t size_, chunk_, pos_ = 0;
  tobrix::EntryInputCursor cursor_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const bool deflate64 = data[0] & 1;
  // Bits 2 to 7 give chunks of 1 to 64 bytes: 0x0C means 1 + 3 = 4, while 0x0E has bit 1 set and
  // means 8192.
  const std::size_t chunk = (data[0] & 2) ? 8192 : 1 + (data[0] >> 2);  // small chunks keep the exact path busy
  Host host(data + 1, size - 1, chunk);
  tobrix::InflateState state;
  const int r = tobrix::Inflate(state, host, deflate64);
  if (r < 0 || r > 3) std::abort();
  // zlib's inflate has no Deflate64 mode, so there only the result range is checked.
  if (deflate64) return 0;

  // The spare byte lets zlib finish a stream one byte longer than ours, which then shows as a size
  // mismatch; it also keeps the buffer from being empty.
  std::vector<std::uint8_t> ref(host.out.size() + 1);
  z_stream s{};
  // Negative window bits select raw Deflate, without zlib header or checksum.
  if (inflateInit2(&s, -15) != Z_OK) return 0;
  s.next_in = const_cast<Bytef*>(data + 1);
  s.avail_in = static_cast<uInt>(size - 1);
  s.next_out = ref.data();
  s.avail_out = static_cast<uInt>(ref.size());
  const int zr = inflate(&s, Z_FINISH);
  const std::size_t produced = s.total_out;
  inflateEnd(&s);
  if (zr != Z_STREAM_END) return 0;  // zlib rejects it, or it makes more than we did
  // The test for 0 keeps memcmp away from the possibly null data() of an empty vector.
  if (r != 0 || produced != host.out.size() ||
      (produced != 0 && std::memcmp(ref.data(), host.out.data(), produced) != 0)) {
    std::abort();
  }
  return 0;
}
