// inflate_bench.cpp - in-memory decode speed of our decoder, zlib and libdeflate on one
// corpus of this machine's files, and CRC-32 speed of each path.
//
//   inflate_bench [corpus-dir]            build the corpus (cached there) and compare all
//   inflate_bench --one ours|zlib|libdeflate PLAIN RAW   decode RAW once, check against PLAIN
//                                                     (for callgrind; the corpus dir has both)
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// In-memory host: the whole stream is one buffer. The output is appended to a vector,
// or, for the measured decodes, only counted: the decoder's window is its output, as the
// peers' output buffer is theirs, so a copy out of it would be the sink's cost, not the
// decoder's.
class MemoryHost : public tobrix::InflateHost {
 public:
  // The host points into in and refers to out, so both must outlive it. With keep set, out must
  // already have the full decoded size, because FlushOutput copies into it and never grows it.
  MemoryHost(const Bytes& in, Bytes& out, bool keep) : out_(out), keep_(keep) {
    cursor_.next = in.data();
    cursor_.count = static_cast<std::int64_t>(in.size());
  }
  tobrix::EntryInputCursor& EntryInput() noexcept override { return cursor_; }
  // Gives the next byte as 0 to 255, or -1 once the input is used up. It works on the same cursor_
  // that EntryInput hands out, so a byte consumed through either one is gone for the other.
  int ReadEntryByte() override {
    if (cursor_.count > 0) {
      --cursor_.count;
      return *cursor_.next++;
    }
    cursor_.count = 0;
    return -1;
  }
  void FlushOutput(const std::uint8_t* b, std::size_t n) override {
    // done_ is where the next piece goes, so output lands in the order in which it is flushed.
    if (keep_) std::memcpy(out_.data() + done_, b, n);
    done_ += n;
  }
  void PumpMessages() override {}
  bool CancelRequested() override { return false; }
  void ReportProgress() override {}

 private:
  Bytes& out_;
  bool keep_;
  std::size_t done_ = 0;
  tobrix::EntryInputCursor cursor_;
};

Bytes ReadFile(const fs::path& p, std::size_t limit = SIZE_MAX) {
  std::ifstream f(p, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // limit caps what is kept, not what is read. A file that cannot be opened yields an empty
  // vector.
  if (b.size() > limit) b.resize(limit);
  return b;
}

Bytes DeflateRaw(const Bytes& d) {
  z_stream s{};
  // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum;
  // DecodeZlib has to pass the same -15.
  deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, the single deflate call with Z_FINISH can complete the stream.
  Bytes out(deflateBound(&s, d.size()) + 64);
  s.next_in = const_cast<Bytef*>(d.data());
  s.avail_in = static_cast<uInt>(d.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Collects files under root (regular, readable, matching a filter) up to total bytes.
Bytes Gather(const std::vector<std::string>& roots, std::size_t total, bool (*want)(const fs::path&)) {
  Bytes all;
  for (const auto& r : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(r, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator() && all.size() < total; it.increment(ec)) {
      if (ec) break;
      // is_regular_file follows links, so links are turned away separately; otherwise a linked
      // file could enter the corpus twice.
      if (!it->is_regular_file(ec) || it->is_symlink(ec) || !want(it->path())) continue;
      // The limit is the space still left, so the last file is cut short and the result never
      // exceeds total.
      Bytes b = ReadFile(it->path(), total - all.size());
      all.insert(all.end(), b.begin(), b.end());
    }
  }
  return all;
}

struct Sample {
  std::string name;
  Bytes plain;
  Bytes raw;
};

std::vector<Sample> BuildCorpus(const fs::path& dir) {
  fs::create_directories(dir);
  struct CorpusPart {
    const char* name;
    std::vector<std::string> roots;
    std::size_t size;
    bool (*want)(const fs::path&);
  };
  // The sizes are upper limits in MiB: 30u << 20 is 31,457,280 bytes, shown as 31.5 MB. The order
  // matters, since main takes the CRC-32 input from index 1. Files picked for the last part are
  // already compressed and hardly shrink again, so expect a ratio near 1 there.
  const std::vector<CorpusPart> parts = {
      {"text", {"/usr/share/doc", "/usr/include"}, 30u << 20,
       [](const fs::path& p) { return p.extension() != ".gz" && p.extension() != ".xz"; }},
      {"binaries", {"/usr/bin", "/usr/lib/x86_64-linux-gnu"}, 100u << 20,
       [](const fs::path& p) { return p.extension() != ".gz"; }},
      {"compressed", {"/usr/share"}, 20u << 20,
       [](const fs::path& p) { return p.extension() == ".gz" || p.extension() == ".png"; }},
  };
  std::vector<Sample> out;
  for (const CorpusPart& s : parts) {
    const fs::path plainPath = dir / (std::string(s.name) + ".bin"), rawPath = dir / (std::string(s.name) + ".raw");
    Sample sm{s.name, {}, {}};
    // The cached pair is used as it is, without a look at the roots or sizes above, so a change to
    // those takes effect only after the files are deleted. If either file is missing, both are
    // built again.
    if (fs::exists(plainPath) && fs::exists(rawPath)) {
      sm.plain = ReadFile(plainPath);
      sm.raw = ReadFile(rawPath);
    } else {
      sm.plain = Gather(s.roots, s.size, s.want);
      sm.raw = DeflateRaw(sm.plain);
      std::ofstream(plainPath, std::ios::binary).write(reinterpret_cast<const char*>(sm.plain.data()), sm.plain.size());
      std::ofstream(rawPath, std::ios::binary).write(reinterpret_cast<const char*>(sm.raw.data()), sm.raw.size());
    }
    out.push_back(std::move(sm));
  }
  return out;
}

// Each call gets a new host that starts at the first byte of raw, while st is reused, so its
// construction is not part of a timed decode.
bool DecodeOurs(tobrix::InflateState& st, const Bytes& raw, Bytes& out, bool keep) {
  MemoryHost host(raw, out, keep);
  return tobrix::Inflate(st, host, false) == 0;
}

// The decode that is timed and, under callgrind, counted (--toggle-collect=*MeasuredDecode*):
// output only counted. A second decode that keeps the output checks it.
[[gnu::noinline]] bool MeasuredDecode(tobrix::InflateState& st, const Bytes& raw, Bytes& out) {
  return DecodeOurs(st, raw, out, false);
}

bool DecodeZlib(const Bytes& raw, Bytes& out) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(raw.data());
  s.avail_in = static_cast<uInt>(raw.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END means that the stream reached its end within out; if out is too small or the data
  // is damaged, another code comes back.
  const int r = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return r == Z_STREAM_END;
}

bool DecodeLibdeflate(libdeflate_decompressor* d, const Bytes& raw, Bytes& out) {
  std::size_t n = 0;
  // Because n is passed, libdeflate also accepts a stream that decodes to fewer bytes than out
  // holds. RunOne therefore compares the bytes as well.
  return libdeflate_deflate_decompress(d, raw.data(), raw.size(), out.data(), out.size(), &n) == LIBDEFLATE_SUCCESS;
}

template <class F>
double BestSeconds(int runs, F&& f) {
  // The minimum is used because interruptions can only lengthen a run. The start value is larger
  // than any real time, so the first run replaces it.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
  }
  return best;
}

int RunOne(const std::string& which, const fs::path& plainFile, const fs::path& rawFile) {
  const Bytes plain = ReadFile(plainFile);
  const Bytes raw = ReadFile(rawFile);
  Bytes out(plain.size());
  bool ok = false;
  if (which == "ours") {
    tobrix::InflateState st;
    // The first decode leaves out untouched; the second one fills it for the comparison with plain
    // below.
    ok = MeasuredDecode(st, raw, out) && DecodeOurs(st, raw, out, true);
  } else if (which == "zlib") {
    ok = DecodeZlib(raw, out);
  } else {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ok = DecodeLibdeflate(d, raw, out);
    libdeflate_free_decompressor(d);
  }
  std::printf("%s: %zu output bytes, %s\n", which.c_str(), out.size(), ok && out == plain ? "ok" : "MISMATCH");
  return ok && out == plain ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Five arguments are the program name, --one, the decoder and the two files.
  if (argc == 5 && std::string(argv[1]) == "--one") return RunOne(argv[2], argv[3], argv[4]);
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tobrix_inflate_corpus";
  const std::vector<Sample> corpus = BuildCorpus(dir);
  tobrix::InflateState st;
  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  std::printf("%-11s %9s %9s %9s %9s %9s %8s %8s\n", "corpus", "MB", "ratio", "ours", "zlib", "libdefl", "/zlib", "/libdefl");
  double tOurs = 0, tZlib = 0, tLd = 0, total = 0;
  for (const Sample& s : corpus) {
    Bytes out(s.plain.size());
    const double mb = s.plain.size() / 1e6;
    const double a = BestSeconds(5, [&] { MeasuredDecode(st, s.raw, out); });
    // Has to come before the peers' decodes: out still holds its initial zeros here, whereas
    // afterwards it would contain their output and could hide bytes that ours failed to write.
    const bool okOurs = DecodeOurs(st, s.raw, out, true) && out == s.plain;
    const double b = BestSeconds(5, [&] { DecodeZlib(s.raw, out); });
    const double c = BestSeconds(5, [&] { DecodeLibdeflate(ld, s.raw, out); });
    // a, b and c are seconds, so the last two columns are peer time over our time: 0.20 s for zlib
    // against 0.10 s for ours prints 2.00, meaning ours is twice as fast.
    std::printf("%-11s %9.1f %9.3f %9.0f %9.0f %9.0f %8.2f %8.2f%s\n", s.name.c_str(), mb,
                static_cast<double>(s.raw.size()) / s.plain.size(), mb / a, mb / b, mb / c, b / a, c / a,
                okOurs ? "" : "  OUTPUT MISMATCH");
    // Summing seconds and megabytes weights the "all" row by the time spent on each part, instead
    // of averaging the speeds.
    tOurs += a, tZlib += b, tLd += c, total += mb;
  }
  std::printf("%-11s %9.1f %9s %9.0f %9.0f %9.0f %8.2f %8.2f\n", "all", total, "", total / tOurs, total / tZlib,
              total / tLd, tZlib / tOurs, tLd / tOurs);
  libdeflate_free_decompressor(ld);

  // CRC-32: hot (a 1 MiB buffer again and again) and cold (the 100 MB binaries once).
  const Bytes& big = corpus[1].plain;
  // At most 1,048,576 bytes; the min keeps the range inside a smaller corpus.
  Bytes hot(big.begin(), big.begin() + std::min<std::size_t>(big.size(), 1u << 20));
  // Collects the checksums and feeds the exit code at the end, so the compiler cannot drop the
  // calls being timed.
  std::uint32_t sink = 0;
  struct Path {
    const char* name;
    std::uint32_t (*fn)(const Bytes&);
  };
  // The lambdas capture nothing and so convert to plain function pointers. Their results are
  // summed and not checked against each other, so the paths may start from different initial
  // values.
  const Path paths[] = {
      {"table (sliced)", [](const Bytes& b) { return tobrix::Crc32UpdateSliced(~0u, b.data(), b.size()); }},
      {"pclmul", [](const Bytes& b) {
         return tobrix::Crc32ClmulAvailable() ? tobrix::Crc32UpdateClmul(~0u, b.data(), b.size()) : 0u;
       }},
      {"zlib crc32", [](const Bytes& b) { return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }},
      {"libdeflate", [](const Bytes& b) { return libdeflate_crc32(0, b.data(), b.size()); }},
  };
  std::printf("\n%-16s %10s %10s\n", "crc32", "hot GB/s", "cold GB/s");
  for (const Path& p : paths) {
    const double th = BestSeconds(200, [&] { sink += p.fn(hot); });
    const double tc = BestSeconds(1, [&] { sink += p.fn(big); });
    // Bytes over seconds over 10^9: the 1 MiB buffer in 0.0001 s is 10.49 GB/s.
    std::printf("%-16s %10.2f %10.2f\n", p.name, hot.size() / th / 1e9, big.size() / tc / 1e9);
  }
  return sink == 1 ? 2 : 0;
}
