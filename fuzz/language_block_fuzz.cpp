// language_block_fuzz.cpp - the language block search, decoding and parser on any bytes:
// no crash, no read outside the data, and a store whose every key can be looked up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lang/language_block.h"
#include "lang/localized_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tobrix;
  const std::span<const std::uint8_t> bytes(data, size);

  // The whole path: search, read, decode and parse, as start-up does.
  LanguageText store;
  MemoryBlockSource source(bytes);
  (void)LoadLanguageBlockFrom(store, source);

  // The parser straight on the input, taken as 8-bit text and as UTF-16 text.
  for (BlockKind kind : {BlockKind::kAnsi, BlockKind::kUtf16}) {
    LanguageText parsed;
    ParseLanguageBlock(parsed, DecodeLanguageBlock(kind, bytes));
    char16_t buffer[64];
    for (const LanguageEntry& entry : parsed.entries()) {
      if (entry.key.size() > kBlockKeyStored || entry.text.size() > kBlockValueLimit) __builtin_trap();
      if (!parsed.FindLanguageText(entry.key, buffer, sizeof buffer / sizeof buffer[0])) __builtin_trap();
    }
    for (int number : {104, 144, 241}) (void)FindLanguageString(parsed, number, buffer, 64);
  }
  return 0;
}
