// Decoder on crafted streams: each failure result, the end-of-input rule, window, flush,
// pump/cancel cadence, and a reader position identical to a byte-at-a-time decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/inflate/inflate_fixture.h"

namespace tobrix {
namespace {

using testing::BitWriter;
using testing::FakeHost;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

struct Outcome {
  int result;
  Bytes output;
};

Outcome Decode(const Bytes& stream, bool deflate64 = false) {
  InflateState state;
  FakeHost host(stream);
  const int r = Inflate(state, host, deflate64);
  return {r, host.output};
}

// A fixed block of the given literals and EOB.
Bytes FixedLiterals(const char* text, bool last = true) {
  BitWriter w;
  w.Header(last, 1);
  for (const char* p = text; *p; ++p) w.FixedSymbol(static_cast<std::uint8_t>(*p));
  w.FixedSymbol(256);
  return w.Bytes();
}

TEST(InflateCrafted, ResultsOfMalformedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    bool deflate64;
    int result;
  };
  std::vector<Case> cases;
  {  // stored block whose NLEN is not the complement of LEN
    BitWriter w;
    w.Header(true, 0);
    w.AlignToByte();
    w.Put(3, 16);
    w.Put(0xFFFF ^ 4, 16);
    w.Put('a', 8), w.Put('b', 8), w.Put('c', 8);
    cases.push_back({"bad stored LEN/NLEN", w.Bytes(), false, 1});
  }
  {
    BitWriter w;
    w.Header(true, 3);
    w.Put(0, 16);
    cases.push_back({"block type 3", w.Bytes(), false, 2});
  }
  {  // three literal codes of length 1
    std::vector<std::uint8_t> lit(257, 0), dist(1, 1);
    lit['a'] = lit['b'] = lit[256] = 1;
    BitWriter w;
    testing::DynamicHeader(w, true, lit, dist);
    w.Put(0, 16);
    cases.push_back({"over-subscribed literal code", w.Bytes(), false, 2});
  }
  {  // two codes of length 2 leave half the code space free
    std::vector<std::uint8_t> lit(257, 0), dist(1, 1);
    lit['a'] = lit[256] = 2;
    BitWriter w;
    testing::DynamicHeader(w, true, lit, dist);
    w.Put(0, 16);
    cases.push_back({"incomplete literal code", w.Bytes(), false, 1});
  }
  {  // length codes announced but no distance code at all
    std::vector<std::uint8_t> lit(258, 0), dist(1, 0);
    lit['a'] = lit[256] = 1;
    BitWriter w;
    testing::DynamicHeader(w, true, lit, dist);
    w.Put(0, 16);
    cases.push_back({"length codes without distance codes", w.Bytes(), false, 1});
  }
  for (unsigned d : {30u, 31u}) {
    BitWriter w;
    w.Header(true, 1);
    w.FixedSymbol('x');
    w.FixedSymbol(257);  // length 3
    w.FixedDistance(d);
    w.Put(0, 14);
    w.FixedSymbol(256);
    cases.push_back({"distance code 30/31 in Deflate", w.Bytes(), false, 1});
    cases.push_back({"distance code 30/31 in Deflate64", w.Bytes(), true, 0});
  }
  {  // literal 'A' then 'B' cut after five bits of 'A'
    Bytes s = FixedLiterals("AB");
    s.resize(1);
    cases.push_back({"cut inside a literal", s, false, 1});
  }
  {  // header, 'A' and the seven-bit EOB take 18 bits; without the last byte the EOB
     // is read from zero padding, which is the EOB code itself
    Bytes s = FixedLiterals("A");
    ASSERT_EQ(s.size(), 3u);
    cases.push_back({"final EOB in the last byte", s, false, 0});
    s.resize(2);
    cases.push_back({"final EOB partly beyond the end", s, false, 0});
  }
  {
    Bytes s = FixedLiterals("A", false);
    cases.push_back({"missing next block header", s, false, 1});
  }
  cases.push_back({"empty input", Bytes{}, false, 1});
  for (const Case& c : cases) {
    InflateState state;
    FakeHost host(c.stream);
    EXPECT_EQ(Inflate(state, host, c.deflate64), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_TRUE(host.flushes.empty()) << c.what << ": no final flush after a failure";
    }
  }
}

TEST(InflateCrafted, UnusedInvalidCodesOnlyFailWhenUsed) {
  // 288 literal/length and 32 distance codes announced; 286/287 and distances 30/31
  // have lengths, but the data uses none of them.
  std::vector<std::uint8_t> lit(288, 0), dist(32, 0);
  // 224 codes of 8 bits and 64 of 9 bits fill the code space exactly.
  for (int s = 0; s < 288; ++s) lit[s] = s < 224 ? 8 : 9;
  for (int s = 0; s < 32; ++s) dist[s] = 5;
  const auto lcodes = testing::CanonicalCodes(lit);
  const auto dcodes = testing::CanonicalCodes(dist);
  auto stream = [&](unsigned litSym, unsigned distSym) {
    BitWriter w;
    testing::DynamicHeader(w, true, lit, dist);
    w.PutCode(lcodes['q'], lit['q']);
    if (litSym != 0) {
      w.PutCode(lcodes[litSym], lit[litSym]);
      w.PutCode(dcodes[distSym], dist[distSym]);
      w.Put(0, distSym >= 30 ? 14 : 0);
    }
    w.PutCode(lcodes[256], lit[256]);
    return w.Bytes();
  };
  EXPECT_EQ(Decode(stream(0, 0)).result, 0);
  EXPECT_EQ(Decode(stream(0, 0)).output, Text("q"));
  EXPECT_EQ(Decode(stream(257, 0)).output, Text("qqqq"));
  EXPECT_EQ(Decode(stream(286, 0)).result, 1);
  EXPECT_EQ(Decode(stream(287, 0), true).result, 1);
  EXPECT_EQ(Decode(stream(257, 30)).result, 1);
  EXPECT_EQ(Decode(stream(257, 30), true).result, 0);
}

TEST(InflateCrafted, LiteralOnlyBlockNeedsNoDistanceCode) {
  for (unsigned nl : {257u, 258u}) {
    std::vector<std::uint8_t> lit(nl, 0), dist(1, 0);
    lit['z'] = lit[256] = 1;
    BitWriter w;
    testing::DynamicHeader(w, true, lit, dist);
    w.PutCode(0, 1);  // 'z' (the lower symbol gets code 0)
    w.PutCode(1, 1);  // EOB
    const Outcome o = Decode(w.Bytes());
    EXPECT_EQ(o.result, nl == 257 ? 0 : 1) << nl;
    if (nl == 257) {
      EXPECT_EQ(o.output, Text("z"));
    }
  }
}

TEST(InflateCrafted, IncompleteDistanceCodeDecodesWhileUnused) {
  std::vector<std::uint8_t> lit(258, 0), dist(2, 0);
  lit['m'] = 1, lit[256] = 2, lit[257] = 2;
  dist[1] = 1;  // a single distance code of one bit: distance 2 as code 0; code 1 missing
  BitWriter w;
  testing::DynamicHeader(w, true, lit, dist);
  w.PutCode(0, 1);        // 'm'
  w.PutCode(0, 1);        // 'm'
  w.PutCode(3, 2);        // length 3 (symbol 257)
  w.PutCode(0, 1);        // distance 2
  w.PutCode(2, 2);        // EOB
  Outcome o = Decode(w.Bytes());
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.output, Text("mmmmm"));
  BitWriter bad;
  testing::DynamicHeader(bad, true, lit, dist);
  bad.PutCode(0, 1);
  bad.PutCode(3, 2);
  bad.PutCode(1, 1);  // the missing distance code
  bad.PutCode(2, 2);
  EXPECT_EQ(Decode(bad.Bytes()).result, 1);
}

TEST(InflateCrafted, RepeatAtStartRepeatsZeroAndOverrunFails) {
  // The lengths are sent with code-length symbols 0, 1, 16 and 18 only.
  auto build = [](unsigned firstRepeatSymbol, unsigned zerosAfter) {
    BitWriter w;
    w.Header(true, 2);
    w.Put(0, 5);  // 257 literal/length codes
    w.Put(0, 5);  // 1 distance code
    w.Put(19 - 4, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // Symbols 1, 16 and 18 get two bits, 0 gets two bits: codes 0->00, 1->01, 16->10, 18->11.
    for (int i = 0; i < 19; ++i) w.Put((order[i] == 0 || order[i] == 1 || order[i] == 16 || order[i] == 18) ? 2 : 0, 3);
    // symbol 16 first: repeat the previous length (0) 3 + 3 = 6 times
    w.PutCode(firstRepeatSymbol == 16 ? 2 : 3, 2);
    if (firstRepeatSymbol == 16) w.Put(3, 2);
    else w.Put(0, 7);  // 11 zeros
    const unsigned done = firstRepeatSymbol == 16 ? 6 : 11;
    // zeros up to 'a' (97), 'a' = 1, zeros to 256, 256 = 1, distance = 0 (all by 18s).
    unsigned i = done;
    auto zeros = [&](unsigned n) {
      while (n >= 11) {
        unsigned k = std::min(n, 138u);
        w.PutCode(3, 2);
        w.Put(k - 11, 7);
        n -= k;
        i += k;
      }
      while (n--) {
        w.PutCode(0, 2);
        ++i;
      }
    };
    zeros(97 - i);
    w.PutCode(1, 2);
    ++i;
    zeros(256 - i);
    w.PutCode(1, 2);
    ++i;
    zeros(1 + zerosAfter);  // the distance length plus any overrun
    w.PutCode(0, 1);        // 'a'
    w.PutCode(1, 1);        // EOB
    return w.Bytes();
  };
  Outcome ok = Decode(build(16, 0));
  EXPECT_EQ(ok.result, 0);
  EXPECT_EQ(ok.output, Text("a"));
  EXPECT_EQ(Decode(build(18, 0)).output, Text("a"));
  EXPECT_EQ(Decode(build(16, 11)).result, 1);  // the last 18 runs past the 258 lengths
}

TEST(InflateCrafted, LengthCode285DiffersBetweenMethods) {
  BitWriter w;
  w.Header(true, 1);
  w.FixedSymbol('a');
  w.FixedSymbol(285);
  w.Put(0xFFFF, 16);  // Deflate64: 16 extra bits, length 3 + 65535 = 65538
  w.FixedDistance(0);
  w.FixedSymbol(256);
  const Outcome o64 = Decode(w.Bytes(), true);
  EXPECT_EQ(o64.result, 0);
  EXPECT_EQ(o64.output, Bytes(65539, 'a'));

  BitWriter d;
  d.Header(true, 1);
  d.FixedSymbol('a');
  d.FixedSymbol(285);  // Deflate: length 258, no extra bits
  d.FixedDistance(0);
  d.FixedSymbol(256);
  const Outcome o = Decode(d.Bytes(), false);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.output, Bytes(259, 'a'));
}

// A Deflate64 match longer than the window, met while the fast loop runs, leaves the
// write position anywhere, also just before the window end: the literals and matches
// that follow must still be written exactly and flushed at the window end.
TEST(InflateCrafted, LongDeflate64MatchThenSymbolsNearTheWindowEnd) {
  for (const std::uint32_t land : {65200u, 65274u, 65275u, 65400u, 65535u, 65536u, 65537u, 65539u}) {
    BitWriter w;
    w.Header(true, 1);
    w.FixedSymbol('a');
    w.FixedSymbol(285);
    w.Put(land - 1 - 3, 16);  // length 3 + extra: the match ends at output position land
    w.FixedDistance(0);
    for (int i = 0; i < 300; ++i) w.FixedSymbol('b' + i % 3);
    for (int i = 0; i < 3; ++i) {
      w.FixedSymbol(285);
      w.Put(255, 16);  // 258 bytes at distance 3: the pattern goes on
      w.FixedDistance(2);
    }
    w.FixedSymbol(256);
    Bytes expected(land, 'a');
    for (int i = 0; i < 300 + 3 * 258; ++i) expected.push_back(static_cast<std::uint8_t>('b' + i % 3));
    const Outcome o = Decode(w.Bytes(), true);
    EXPECT_EQ(o.result, 0) << land;
    EXPECT_TRUE(o.output == expected) << land;
  }
}

TEST(InflateCrafted, StoredBlocksOfZeroAndFullLengthAcrossTheWindowEnd) {
  Bytes pattern(65535);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  BitWriter w;
  w.Header(false, 0);  // 1,000 bytes first so the long block crosses the window end
  w.AlignToByte();
  w.Put(1000, 16);
  w.Put(0xFFFF ^ 1000, 16);
  for (int i = 0; i < 1000; ++i) w.Put(pattern[i], 8);
  w.Header(false, 0);
  w.AlignToByte();
  w.Put(0, 16);
  w.Put(0xFFFF, 16);
  w.Header(true, 0);
  w.AlignToByte();
  w.Put(65535, 16);
  w.Put(0, 16);
  for (std::uint8_t b : pattern) w.Put(b, 8);
  for (std::size_t chunk : {8192u, 3u}) {
    InflateState state;
    FakeHost host(w.Bytes(), chunk);
    ASSERT_EQ(Inflate(state, host, false), 0);
    Bytes want(pattern.begin(), pattern.begin() + 1000);
    want.insert(want.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(host.output, want);
    EXPECT_EQ(host.flushes, (std::vector<std::size_t>{65536, 66535 - 65536}));
  }
}

TEST(InflateCrafted, ExactlyOneWindowIsFlushedOnceThenEmpty) {
  BitWriter w;
  w.Header(true, 1);
  w.FixedSymbol('k');
  for (int i = 0; i < 254; ++i) {  // 254 * 258 + 1 + 2 = 65,535... then one literal
    w.FixedSymbol(285);
    w.FixedDistance(0);
  }
  // 1 + 254 * 258 = 65,533 bytes; three literals make 65,536.
  for (int i = 0; i < 3; ++i) w.FixedSymbol('k');
  w.FixedSymbol(256);
  InflateState state;
  FakeHost host(w.Bytes());
  ASSERT_EQ(Inflate(state, host, false), 0);
  EXPECT_EQ(host.flushes, (std::vector<std::size_t>{65536, 0}));
  EXPECT_EQ(host.output, Bytes(65536, 'k'));
}

TEST(InflateCrafted, MatchBeforeEntryStartCopiesEarlierWindowBytes) {
  Bytes first(40000);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>('a' + i % 26 + (i >> 12));
  BitWriter one;
  one.Header(true, 0);
  one.AlignToByte();
  one.Put(40000, 16);
  one.Put(0xFFFF ^ 40000, 16);
  for (std::uint8_t b : first) one.Put(b, 8);

  BitWriter two;  // five literals, then a match of 10 at distance 30,000
  two.Header(true, 1);
  for (char c : std::string("VWXYZ")) two.FixedSymbol(static_cast<std::uint8_t>(c));
  two.FixedSymbol(264);  // length 10
  two.FixedDistance(29);  // 24,577 + 13 extra bits
  two.Put(30000 - 24577, 13);
  two.FixedSymbol(256);

  InflateState state;
  FakeHost h1(one.Bytes());
  ASSERT_EQ(Inflate(state, h1, false), 0);
  FakeHost h2(two.Bytes());
  ASSERT_EQ(Inflate(state, h2, false), 0);
  Bytes want = Text("VWXYZ");
  const std::size_t start = 5 + 65536 - 30000;  // window position of the match source
  want.insert(want.end(), first.begin() + start, first.begin() + start + 10);
  EXPECT_EQ(h2.output, want);

  InflateState fresh;  // a new run starts from a zero-filled window
  FakeHost h3(two.Bytes());
  ASSERT_EQ(Inflate(fresh, h3, false), 0);
  Bytes zeros = Text("VWXYZ");
  zeros.resize(15, 0);
  EXPECT_EQ(h3.output, zeros);
}

Bytes ManyLiterals(std::size_t n) {
  BitWriter w;
  w.Header(true, 1);
  for (std::size_t i = 0; i < n; ++i) w.FixedSymbol(static_cast<std::uint8_t>('a' + i % 7));
  w.FixedSymbol(256);
  return w.Bytes();
}

TEST(InflateCadence, PumpEvery65536SymbolsAndProgressAfterEachBlock) {
  // 140,000 literals and EOB are 140,001 symbols: pumps before 65,536 and 131,072.
  InflateState state;
  FakeHost host(ManyLiterals(140000));
  ASSERT_EQ(Inflate(state, host, false), 0);
  EXPECT_EQ(host.events, "PCPCCR");
  EXPECT_EQ(host.output.size(), 140000u);

  // Exactly 65,535 symbols never reach the pump.
  FakeHost small(ManyLiterals(65534));
  ASSERT_EQ(Inflate(state, small, false), 0);
  EXPECT_EQ(small.events, "CR");
}

TEST(InflateCadence, CancelAtAPumpEndsWithResultOneAndNoFinalFlush) {
  InflateState state;
  FakeHost host(ManyLiterals(140000));
  host.cancelAfterPolls = 1;  // the second poll (at the second pump) says cancel
  EXPECT_EQ(Inflate(state, host, false), 1);
  EXPECT_EQ(host.events, "PCPCC");
  // 131,071 symbols were decoded before the second pump: one full window left.
  EXPECT_EQ(host.flushes, (std::vector<std::size_t>{65536}));
}

TEST(InflateCadence, CancelBetweenBlocks) {
  BitWriter w;
  w.Header(false, 1);
  for (char c : std::string("abc")) w.FixedSymbol(static_cast<std::uint8_t>(c));
  w.FixedSymbol(256);
  w.Header(true, 1);
  for (char c : std::string("def")) w.FixedSymbol(static_cast<std::uint8_t>(c));
  w.FixedSymbol(256);
  InflateState state;
  FakeHost host(w.Bytes());
  host.cancelAfterPolls = 0;
  EXPECT_EQ(Inflate(state, host, false), 1);
  EXPECT_EQ(host.events, "C");
  FakeHost go(w.Bytes());
  EXPECT_EQ(Inflate(state, go, false), 0);
  EXPECT_EQ(go.events, "CRCR");
  EXPECT_EQ(go.output, Text("abcdef"));
}

// The reader must end where a byte-at-a-time decoder leaves it, and see the same calls
// after the end: the host's chunk of 16 bytes keeps the decoder on its exact path, the
// 8,192-byte chunk lets it take input ahead.
TEST(InflateReaderPosition, SameAsByteAtATimeWithTrailingBytesAndDamage) {
  std::mt19937 rng(11);
  BitWriter big;  // a long fixed block of literals and matches
  big.Header(true, 1);
  for (int i = 0; i < 30000; ++i) {
    if (rng() % 3 == 0 && i > 10) {
      big.FixedSymbol(257 + rng() % 20);
      big.Put(0, 5);
      big.FixedDistance(rng() % 8);
      big.Put(0, 3);
    } else {
      big.FixedSymbol(rng() % 256);
    }
  }
  big.FixedSymbol(256);
  const Bytes base = big.Bytes();
  std::vector<Bytes> streams;
  for (std::size_t extra : {0u, 1u, 3u, 9u, 100u}) {
    Bytes s = base;
    for (std::size_t i = 0; i < extra; ++i) s.push_back(static_cast<std::uint8_t>(rng()));
    streams.push_back(s);
  }
  for (std::size_t cut : {base.size() - 1, base.size() - 2, base.size() / 2}) streams.emplace_back(base.begin(), base.begin() + cut);
  for (int k = 0; k < 20; ++k) {  // damaged copies fail (or not) at the same point
    Bytes s = base;
    s[rng() % s.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    s.insert(s.end(), 20, 0x55);
    streams.push_back(s);
  }
  for (std::size_t i = 0; i < streams.size(); ++i) {
    InflateState a, b;
    FakeHost exact(streams[i], 16), fast(streams[i], 8192);
    const int ra = Inflate(a, exact, false);
    const int rb = Inflate(b, fast, false);
    EXPECT_EQ(ra, rb) << i;
    EXPECT_EQ(exact.output, fast.output) << i;
    EXPECT_EQ(exact.Consumed(), fast.Consumed()) << i;
    EXPECT_EQ(exact.endCalls, fast.endCalls) << i;
  }
}

}  // namespace
}  // namespace tobrix
