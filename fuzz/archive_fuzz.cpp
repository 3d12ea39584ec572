// archive_fuzz.cpp - arbitrary bytes as the archive behind a module, extracted into a
// scratch folder by a front end that declines every question.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "codec/protected_password.h"
#include "engine/error_reporter.h"
#include "engine/extractor.h"
#include "engine/front_end_hooks.h"
#include "engine/sfx_settings.h"

namespace {

// Puts the input behind a short prefix in a scratch file, extracts it with the destination as
// current folder, and traps if anything else appears next to the two. The hooks stand in for the
// user: entries are let through, replacing is refused, and a password request is cancelled. That
// cancellation is remembered, so later CancelRequested calls return true; each input gets new
// hooks and starts uncancelled.
class DecliningHooks final : public tobrix::FrontEndHooks {
 public:
  void AnnounceArchive(bool, std::u16string_view) override {}
  bool AnnounceEntry(std::u16string_view, bool) override { return true; }
  void ReportProgress(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
  bool RequestPassword(int, std::u16string_view, tobrix::ProtectedPassword& store) override {
    store.Clear();
    cancelled_ = true;
    return false;
  }
  int AskReplace(char16_t*, std::uint64_t, std::uint64_t) override { return tobrix::kReplaceNo; }
  void ReportEngineMessage(std::u16string_view, std::u16string_view) override {}
  void CountMessage() override {}
  int ShowMessageBox(std::u16string_view, std::u16string_view, unsigned) override { return 2; }
  void ForgetPassword() override {}
  void PumpMessages() override {}
  bool CancelRequested() override { return cancelled_; }
  std::u16string LocalString(int) override { return u"%s"; }

 private:
  bool cancelled_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  // Static, so one process reuses one folder; the random suffix keeps fuzzers running side by side
  // apart.
  static const fs::path root = fs::temp_directory_path() / ("archive_fuzz_" + std::to_string(std::random_device{}()));
  const fs::path dest = root / "dest";
  std::error_code ec;
  // Files left by the previous input would otherwise trip the check at the end for the wrong
  // input.
  fs::remove_all(root, ec);
  fs::create_directories(dest);
  const fs::path installer = root / "setup.exe";
  {
    // The inner scope closes the stream, so all bytes are in the file before extraction opens it.
    std::ofstream out(installer, std::ios::binary);
    // These 15 bytes shift the archive: input offset 0 lies at file offset 15.
    out << "module-in-front";
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DecliningHooks hooks;
  tobrix::ErrorReporter reporter(&hooks);
  tobrix::SfxSettings settings;
  const std::string path = installer.string();
  // Each char becomes one UTF-16 unit, which gives the same path as long as it is ASCII.
  settings.SetArchivePath(std::u16string(path.begin(), path.end()));
  settings.AddFileMask(u"*");
  const fs::path previous = fs::current_path();
  fs::current_path(dest);
  (void)tobrix::ExtractArchive(settings, hooks, reporter);
  // Moves out of dest again, because the next input deletes that folder.
  fs::current_path(previous);
  // Nothing may appear beside the destination.
  for (const auto& item : fs::directory_iterator(root)) {
    // Only direct children of root are looked at; whatever lies inside dest is accepted.
    if (item.path() != dest && item.path() != installer) __builtin_trap();
  }
  return 0;
}
