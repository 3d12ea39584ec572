// inflate_host.h - what the Deflate decoder needs from the archive reader, the output
// sink and the front end. The engine implements InflateHost; the decoder never sees
// files, ciphers or windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix {

// The reader's buffered bytes of the current entry, already decrypted. It is the
// reader's own cursor, shared with the decoder: while count > 0, *next is the next
// byte of the entry and the decoder may consume it directly (next += k, count -= k,
// never more than count). When the buffer is exhausted the decoder calls
// InflateHost::ReadEntryByte(), which refills the cursor and follows the reader's
// end-of-entry rules (count may become negative there; that is the reader's business).
// The decoder may also give back bytes it took since its last ReadEntryByte() call
// (next -= k, count += k): the reader's buffer still holds them unchanged.
struct EntryInputCursor {
  const std::uint8_t* next = nullptr;
  std::int64_t count = 0;
};

class InflateHost {
 public:
  virtual ~InflateHost() = default;
  // The cursor over the buffered entry bytes (see above). Stable for one Inflate call,
  // its contents change on every ReadEntryByte().
  virtual EntryInputCursor& EntryInput() noexcept = 0;
  // The next byte of the entry's data, 0..255, or -1 at the entry's end or when the
  // archive cannot be read. Consumes the cursor's bytes first, refills when it is empty.
  virtual int ReadEntryByte() = 0;
  // The output sink: takes the first n bytes of the window. May throw the engine's
  // fatal exit exception (a write the user will not retry); the decoder lets it pass.
  virtual void FlushOutput(const std::uint8_t* bytes, std::size_t n) = 0;
  // Processes at most one pending window message (called every 65,536 symbols).
  virtual void PumpMessages() = 0;
  // True once the user asked to stop.
  virtual bool CancelRequested() = 0;
  // Reports progress after each block (the host knows the archive bytes read and total).
  virtual void ReportProgress() = 0;
};

}  // namespace tobrix
