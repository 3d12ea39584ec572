// files_test_support.h - a temporary folder per test and a message output that records
// what the error reporter sends to the front end.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/error_reporter.h"
#include "support/format.h"

namespace tobrix::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    // Two random numbers in the name keep tests that run at the same time in separate folders.
    path_ = std::filesystem::temp_directory_path() / ("tobrix-files-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overloads report file system errors without throwing, since an exception
    // leaving a destructor would end the program. If the removal fails, the folder is simply left
    // behind.
    std::error_code ec;
    // Read-only leftovers would stop remove_all on Windows.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Adds the write bit to the existing permissions and leaves the others as they are.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // folder under the other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The platform's own separator, as the engine's names use it there.
  [[nodiscard]] static std::u16string Separator() {
    return std::u16string(1, static_cast<char16_t>(std::filesystem::path::preferred_separator));
  }
  // An engine name (UTF-16) for a path inside the folder.
  [[nodiscard]] std::u16string Name(std::u16string_view relative = {}) const {
    std::u16string base = path_.u16string();
    // An empty relative name gives the folder itself without a trailing separator. Otherwise the
    // separator is added here, so the relative part must not begin with one.
    if (relative.empty()) return base;
    return base + Separator() + std::u16string(relative);
  }
  void WriteFile(std::u16string_view relative, std::string_view bytes) const {
    // Creates or truncates the file but makes no folders, so the parent must exist already. Binary
    // mode keeps line ends untouched, which tests that check sizes need.
    std::ofstream out(std::filesystem::path(Name(relative)), std::ios::binary);
    out << bytes;
  }
  [[nodiscard]] std::string ReadFile(std::u16string_view relative) const {
    std::ifstream in(std::filesystem::path(Name(relative)), std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

// Records lines, counts and boxes; answers boxes and string numbers from tables.
class RecordingOutput : public EngineMessageOutput {
 public:
  struct Box {
    std::u16string text, caption;
    unsigned flags;
  };
  void ReportEngineMessage(std::u16string_view format, std::u16string_view value) override {
    // An empty format leaves no line, so tests can tell "nothing to say" by an empty list.
    if (format.empty()) return;
    lines.push_back(FormatText(format, {value}));
  }
  void CountMessage() override { ++counted; }
  int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) override {
    boxes.push_back({std::u16string(text), std::u16string(caption), flags});
    // With no answer prepared, the box counts as cancelled, so a retry question ends instead of
    // repeating.
    if (boxAnswers.empty()) return 2;  // IDCANCEL
    // Answers are used up from the front, one per box, in the order the test listed them.
    int answer = boxAnswers.front();
    boxAnswers.erase(boxAnswers.begin());
    return answer;
  }
  void ForgetPassword() override { ++forgotten; }
  void PumpMessages() override { ++pumped; }
  bool CancelRequested() override { return cancel; }
  // The tests compare whole lines built from these texts, so a change of wording here must be made
  // in their expected lines too. Unlisted numbers give an empty string.
  std::u16string LocalString(int number) override {
    switch (number) {
      case 104: return u"The file \"%s\" header is corrupt";
      case 111: return u"The archive comment is corrupt";
      case 112: return u"Not enough memory";
      case 113: return u"Unknown method in %s";
      case 114: return u"Cannot open %s";
      case 120: return u"Cannot create %s";
      case 121: return u"Cannot create folder %s";
      case 122: return u"Checksum error in the encrypted file %s. Corrupt file or wrong password.";
      case 123: return u"Checksum error in %s";
      case 131: return u"Write error in the file %s";
      case 133: return u"File close error";
      case 150: return u"Error";
      case 180: return u"The archive is corrupt";
      case 200: return u"Unknown encryption method in %s";
      case 201: return u"The specified password is incorrect.";
      case 202: return u"Incorrect password for %s";
      default: return {};
    }
  }

  std::vector<std::u16string> lines;
  std::vector<Box> boxes;
  std::vector<int> boxAnswers;
  int counted = 0;
  int forgotten = 0;
  int pumped = 0;
  // Read afresh at each CancelRequested call, so a test can switch it between two reports.
  bool cancel = false;
};

}  // namespace tobrix::test
