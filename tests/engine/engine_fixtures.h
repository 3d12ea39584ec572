// engine_fixtures.h - shared pieces of the engine tests: a scripted front end that
// records the engine's calls, temporary folders, a builder of hand-made ZIP bytes for
// hostile cases, and helpers that run the real archivers.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/protected_password.h"
#include "engine/error_reporter.h"
#include "engine/front_end_hooks.h"
#include "engine/sfx_settings.h"

namespace tobrix::test {

std::string Narrow(std::u16string_view text);
std::u16string Widen(std::string_view text);

// A front end that records every call and answers from a script.
class FakeHooks final : public FrontEndHooks {
 public:
  void AnnounceArchive(bool, std::u16string_view path) override { archives.push_back(Narrow(path)); }
  bool AnnounceEntry(std::u16string_view name, bool) override {
    entries.push_back(Narrow(name));
    if (cancelAtEntry >= 0 && static_cast<int>(entries.size()) > cancelAtEntry) cancelled = true;
    return !cancelled;
  }
  void ReportProgress(std::uint64_t, std::uint64_t, std::uint64_t done, std::uint64_t total) override {
    lastProgress = done;
    progressTotal = total;
    ++progressCalls;
    if (cancelAtProgress > 0 && progressCalls >= cancelAtProgress) cancelled = true;
  }
  bool RequestPassword(int, std::u16string_view name, ProtectedPassword& store) override {
    passwordRequests.push_back(Narrow(name));
    if (passwords.empty()) {
      cancelled = true;
      store.Clear();
      return false;
    }
    store.Set(passwords.front());
    passwords.pop_front();
    return true;
  }
  int AskReplace(char16_t* path, std::uint64_t, std::uint64_t) override {
    replaceQuestions.push_back(Narrow(path));
    if (replaceAnswers.empty()) return kReplaceNo;
    auto [answer, rename] = replaceAnswers.front();
    replaceAnswers.pop_front();
    if (answer == kReplaceRename) {
      const std::u16string w = Widen(rename);
      std::copy(w.begin(), w.end(), path);
      path[w.size()] = 0;
    }
    return answer;
  }
  void ReportEngineMessage(std::u16string_view format, std::u16string_view value) override {
    if (format.empty() || cancelled) return;
    std::string line = Narrow(format);
    const auto at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, Narrow(value));
    lines.push_back(line);
  }
  void CountMessage() override { ++counted; }
  int ShowMessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    boxes.push_back(Narrow(text));
    return 1;
  }
  void ForgetPassword() override {}
  void PumpMessages() override { ++pumps; }
  bool CancelRequested() override { return cancelled; }
  std::u16string LocalString(int number) override;

  // True when some error line contains text.
  [[nodiscard]] bool HasLine(std::string_view text) const;

  std::vector<std::string> archives, entries, passwordRequests, replaceQuestions, lines, boxes;
  std::deque<std::pair<int, std::string>> replaceAnswers;
  std::deque<std::u16string> passwords;
  std::uint64_t lastProgress = 0, progressTotal = 0;
  int progressCalls = 0, pumps = 0, counted = 0;
  int cancelAtEntry = -1, cancelAtProgress = 0;
  bool cancelled = false;
};

// A temporary folder, removed with everything inside at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes a folder the current one for its lifetime (the engine extracts there).
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& path);
  ~CurrentDir();

 private:
  std::filesystem::path previous_;
};

// One entry of a hand-made archive.
struct RawEntry {
  std::string name;
  std::string data;  // stored bytes as they go into the archive
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint8_t hostMadeBy = 0;  // 0 DOS, 3 Unix
  std::uint8_t versionMadeBy = 20;
  std::uint32_t externalAttributes = 0;
  std::uint16_t dosTime = 0x6C35;  // 13:33:42
  std::uint16_t dosDate = 0x5A21;  // 2025-01-01
  std::string centralExtra, localExtra;
  std::int64_t crcOverride = -1;        // CRC written to both headers
  std::int64_t uncompressedOverride = -1;
  std::int64_t localOffsetOverride = -1;  // central header's local offset
  std::int64_t localMethodOverride = -1;
  // What the local header alone claims (the central header keeps the true values).
  std::int64_t localCrcOverride = -1;
  std::int64_t localCompressedOverride = -1;
  std::int64_t localUncompressedOverride = -1;
  std::int64_t localFlagsOverride = -1;
  std::int64_t compressedOverride = -1;  // compressed size written to the central header
  std::uint16_t diskStart = 0;           // central header's disk number
  // Traditional encryption with this password: a 12-byte header whose check byte follows
  // the central header's bit 3, then the stored data, all encrypted (bit 0 is set).
  std::string password;
  bool omitLocal = false;  // no local header written (data still there)
};

// Builds a ZIP archive as bytes: local headers, data, central directory, end record.
struct RawArchive {
  std::vector<RawEntry> entries;
  std::string comment;
  std::string strayBeforeEnd;  // bytes between the central directory and the end record
  std::int64_t totalOverride = -1;
  std::uint32_t offsetBase = 0;  // added to every offset (offsets counted from the file)
  // Order of the central headers as indices into entries; empty: the order of entries.
  std::vector<std::size_t> centralOrder;
  [[nodiscard]] std::string Build() const;
};

std::uint32_t TestCrc32(std::string_view data);
std::string Le16(std::uint16_t v);
std::string Le32(std::uint32_t v);
std::string Le64(std::uint64_t v);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Sets the TZ variable for this process (POSIX builds; the Windows build keeps the
// zone the process started with and returns false).
bool SetTimeZone(const char* zone);

// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);
bool HaveTool(const std::string& tool);

// Relative path (with "/") -> contents of every regular file under root; folders map
// to "<dir>".
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

// Extracts installer into dest (made the current folder for the run) with the mask
// "*"; returns ExtractArchive's result. reporter may be given to inspect its code.
std::uint32_t RunExtract(const std::filesystem::path& installer, const std::filesystem::path& dest, FakeHooks& hooks,
                         ErrorReporter* reporter = nullptr, SfxSettings* settings = nullptr);

// A dummy module in front of the archive: 4,000 bytes of text that holds no signature.
std::string DummyModule(std::size_t size = 4000);

}  // namespace tobrix::test
