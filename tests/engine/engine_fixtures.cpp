// engine_fixtures.cpp - the scripted front end, temporary folders, the hostile-archive
// byte builder and the helpers that run the real archivers for the engine tests.
#include "tests/engine/engine_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/extractor.h"
#include "engine/sfx_settings.h"

namespace tobrix::test {

namespace fs = std::filesystem;

// Supplies what the engine tests run on: text conversion, scripted hooks, temporary folders, an
// archive builder and a call into the extractor. RawArchive::Build turns entry descriptions into
// bytes, with overrides that let the local headers, central records and end record disagree. A
// test writes those bytes to a file, behind DummyModule's output if a module should precede them,
// and passes it to RunExtract. The hooks and the reporter then hold the outcome. The current
// folder and the time zone are process-wide, so tests that change them must not overlap in one
// process.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair and consumes its second unit: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. A high surrogate at the very end has no partner and is encoded alone in
      // three bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lead byte sets how many continuation bytes follow and which of its own bits count; each
// continuation adds six bits. E2 82 AC starts with 2, becomes 0x82, then 0x20AC. Input that ends
// inside a sequence yields the bits read so far.
std::u16string Widen(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b;
    int extra = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      extra = 1;
    }
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      // The low ten bits need no subtraction, since 0x10000 has none set: 0x1F600 gives DE00 here
      // and D83D above.
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Returns the text with its %s still in place; a number not in the table gives an empty string.
// Tests compare whole lines against these words, so changing one changes their expectations.
std::u16string FakeHooks::LocalString(int number) {
  static const std::map<int, const char16_t*> kTexts = {
      {104, u"The file \"%s\" header is corrupt"},
      {111, u"The archive comment is corrupt"},
      {112, u"Not enough memory"},
      {113, u"Unknown method in %s"},
      {114, u"Cannot open %s"},
      {120, u"Cannot create %s"},
      {121, u"Cannot create folder %s"},
      {122, u"Checksum error in the encrypted file %s. Corrupt file or wrong password."},
      {123, u"Checksum error in %s"},
      {131, u"Write error in the file %s"},
      {133, u"File close error"},
      {150, u"Error"},
      {180, u"The archive is corrupt"},
      {200, u"Unknown encryption method in %s"},
      {201, u"The specified password is incorrect."},
      {202, u"Incorrect password for %s"},
  };
  const auto it = kTexts.find(number);
  return it == kTexts.end() ? std::u16string() : std::u16string(it->second);
}

bool FakeHooks::HasLine(std::string_view text) const {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TempDir::TempDir() {
  std::random_device rd;
  // Two random numbers make a clash between test processes running at once unlikely;
  // create_directories would accept an existing folder without complaint.
  path_ = fs::temp_directory_path() / ("tobrix-engine-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only leftovers would stop the removal.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

// The old folder is read before the change. Destroy this object before the TempDir it stands in,
// because Windows does not remove a process's current folder.
CurrentDir::CurrentDir(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
CurrentDir::~CurrentDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

// Bitwise CRC-32, low bit first. Subtracting the low bit from zero gives a mask of all ones or all
// zeros, so the polynomial is applied only when a 1 is shifted out. "123456789" gives 0xCBF43926,
// empty data 0.
std::uint32_t TestCrc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The braces build a string of exactly two characters, so zero bytes are kept. Le32(0x04034B50)
// yields 50 4B 03 04, the local header signature.
std::string Le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16)); }
std::string Le64(std::uint64_t v) { return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32)); }

namespace {

// The traditional cipher as the archiver applies it, for building encrypted fixtures.
struct ZipCryptWriter {
  // The keys absorb the password first and then every plaintext byte, so each entry needs a fresh
  // writer.
  explicit ZipCryptWriter(std::string_view password) {
    for (unsigned char c : password) Update(c);
  }
  // The same step as in TestCrc32, but without the inversions at start and end, which the cipher
  // does not use.
  static std::uint32_t CrcStep(std::uint32_t v, std::uint8_t b) {
    v ^= b;
    for (int k = 0; k < 8; ++k) v = (v >> 1) ^ (0xEDB88320u & (0u - (v & 1u)));
    return v;
  }
  void Update(std::uint8_t p) {
    k0 = CrcStep(k0, p);
    // Uses the k0 just updated, as k2 uses the new k1; another order gives a different key stream.
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = CrcStep(k2, static_cast<std::uint8_t>(k1 >> 24));
  }
  std::string Encrypt(std::string_view plain) {
    std::string out;
    for (unsigned char p : plain) {
      const std::uint32_t t = (k2 & 0xFFFF) | 2;
      // The key byte comes from the state before p. The state then advances with the plaintext,
      // not the encrypted byte, as a decryptor does after decoding.
      out += static_cast<char>(p ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
      Update(p);
    }
    return out;
  }
  std::uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
};

}  // namespace

// Writes each local header and its data at once and holds back the central records until all
// entries are out. Values are computed from the entry unless an override is zero or more.
std::string RawArchive::Build() const {
  std::string out;
  std::vector<std::string> centrals;
  for (const RawEntry& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = e.crcOverride >= 0 ? static_cast<std::uint32_t>(e.crcOverride) : TestCrc32(e.data);
    std::uint16_t flags = e.flags;
    std::string stored = e.data;
    if (!e.password.empty()) {
      flags |= 0x0001;
      // The last byte of the 12-byte encryption header lets a reader test the password early. It
      // is the top byte of the CRC, or of the DOS time when flag bit 3 defers the CRC. An
      // overridden CRC of 0x12345678 gives 0x12, so the password still passes and only the
      // checksum fails.
      const std::uint8_t check = (flags & 0x0008) != 0 ? static_cast<std::uint8_t>(e.dosTime >> 8)
                                                       : static_cast<std::uint8_t>(crc >> 24);
      std::string header = "0123456789a";
      header += static_cast<char>(check);
      // Encrypting the header with the data makes the stored size 12 larger: 8 bytes of data
      // become 20, while the uncompressed size stays 8.
      stored = ZipCryptWriter(e.password).Encrypt(header + e.data);
    }
    const std::uint32_t size = static_cast<std::uint32_t>(stored.size());
    const std::uint32_t usize = e.uncompressedOverride >= 0 ? static_cast<std::uint32_t>(e.uncompressedOverride)
                                                            : static_cast<std::uint32_t>(e.data.size());
    // Zero is a usable override, so a negative number means none; 64 bits leave room for
    // 0xFFFFFFFF as well.
    auto pick = [](std::int64_t override, std::uint32_t value) {
      return override >= 0 ? static_cast<std::uint32_t>(override) : value;
    };
    const std::uint16_t localMethod = static_cast<std::uint16_t>(pick(e.localMethodOverride, e.method));
    if (!e.omitLocal) {
      out += "PK\x03\x04";
      out += Le16(20) + Le16(static_cast<std::uint16_t>(pick(e.localFlagsOverride, flags))) + Le16(localMethod) +
             Le16(e.dosTime) + Le16(e.dosDate);
      out += Le32(pick(e.localCrcOverride, crc)) + Le32(pick(e.localCompressedOverride, size)) +
             Le32(pick(e.localUncompressedOverride, usize));
      out += Le16(static_cast<std::uint16_t>(e.name.size())) + Le16(static_cast<std::uint16_t>(e.localExtra.size()));
      out += e.name + e.localExtra;
    }
    out += stored;
    std::string central = "PK\x01\x02";
    central += static_cast<char>(e.versionMadeBy);
    central += static_cast<char>(e.hostMadeBy);
    central += Le16(20) + Le16(flags) + Le16(e.method) + Le16(e.dosTime) + Le16(e.dosDate);
    central += Le32(crc) + Le32(pick(e.compressedOverride, size)) + Le32(usize);
    central += Le16(static_cast<std::uint16_t>(e.name.size())) + Le16(static_cast<std::uint16_t>(e.centralExtra.size()));
    central += Le16(0) + Le16(e.diskStart) + Le16(0) + Le32(e.externalAttributes);
    // An explicit offset is written as given, without offsetBase. Otherwise an entry at 40 with a
    // base of 100 is recorded at 140, which suits an archive placed behind 100 other bytes.
    central += Le32(e.localOffsetOverride >= 0 ? static_cast<std::uint32_t>(e.localOffsetOverride) : offset + offsetBase);
    central += e.name + e.centralExtra;
    centrals.push_back(std::move(central));
  }
  std::string central;
  std::size_t written = 0;
  // centralOrder can reorder, drop or repeat records: {1, 0} swaps two, {0, 0} lists the first
  // twice. An index out of range throws from at().
  for (std::size_t k = 0; k < (centralOrder.empty() ? centrals.size() : centralOrder.size()); ++k, ++written) {
    central += centrals.at(centralOrder.empty() ? k : centralOrder[k]);
  }
  const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
  // The stray bytes go between directory and end record but are not counted in the directory size
  // written below.
  out += central + strayBeforeEnd;
  const std::uint16_t total = totalOverride >= 0 ? static_cast<std::uint16_t>(totalOverride)
                                                 : static_cast<std::uint16_t>(written);
  out += "PK\x05\x06";
  out += Le16(0) + Le16(0) + Le16(total) + Le16(total);
  out += Le32(static_cast<std::uint32_t>(central.size())) + Le32(cdOffset + offsetBase);
  out += Le16(static_cast<std::uint16_t>(comment.size())) + comment;
  return out;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so check existence separately where that
// differs from an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The zone stays set for the rest of the process. False tells the caller that nothing was changed.
bool SetTimeZone(const char* zone) {
#ifdef _WIN32
  (void)zone;
  return false;
#else
  setenv("TZ", zone, 1);
  tzset();
  return true;
#endif
}

int RunCommand(const std::string& command) {
  // The parentheses make the redirection cover a whole command list. The raw status is returned,
  // so on Linux an exit code of 1 appears as 256; compare with 0 only.
  const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  return status;
}

bool HaveTool(const std::string& tool) {
#ifdef _WIN32
  (void)tool;
  return false;  // the archivers run on the Linux side only
#else
  return RunCommand("command -v " + tool) == 0;
#endif
}

// Keys use forward slashes on every platform. A link to a folder is recorded as a folder but not
// entered, and a link to nothing is left out.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> result;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      result[rel] = "<dir>";
    } else if (it->is_regular_file()) {
      result[rel] = ReadFile(it->path());
    }
  }
  return result;
}

std::uint32_t RunExtract(const fs::path& installer, const fs::path& dest, FakeHooks& hooks, ErrorReporter* reporter,
                         SfxSettings* settings) {
  fs::create_directories(dest);
  ErrorReporter ownReporter(&hooks);
  ErrorReporter& r = reporter != nullptr ? *reporter : ownReporter;
  r.SetOutput(&hooks);
  SfxSettings ownSettings;
  SfxSettings& s = settings != nullptr ? *settings : ownSettings;
  // Must be made absolute before CurrentDir changes the folder, or a relative installer path would
  // point into dest.
  s.SetArchivePath(Widen(fs::absolute(installer).string()));
  // Masks the caller has set are kept; with none, everything is selected.
  if (s.FileMasks().empty()) s.AddFileMask(u"*");
  CurrentDir here(dest);
  const std::uint32_t code = ExtractArchive(s, hooks, r);
  if (std::getenv("TOBRIX_TEST_VERBOSE") != nullptr) {
    std::fprintf(stderr, "exit %u, reporter %u\n", code, r.ExitCode());
    for (const std::string& a : hooks.archives) std::fprintf(stderr, "  archive: %s\n", a.c_str());
    for (const std::string& e : hooks.entries) std::fprintf(stderr, "  entry: %s\n", e.c_str());
    for (const std::string& l : hooks.lines) std::fprintf(stderr, "  line: %s\n", l.c_str());
  }
  return code;
}

std::string DummyModule(std::size_t size) {
  std::string module = "module-in-front:";
  while (module.size() < size) module += "abcdefghijklmnopqrstuvwxyz0123456789";
  // Cuts the last chunk to the exact size, and the prefix too when size is below 16: 6 gives
  // "module". No capital letters occur, so no "PK" signature can appear in it.
  module.resize(size);
  return module;
}

}  // namespace tobrix::test
