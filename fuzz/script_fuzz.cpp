// script_fuzz.cpp - the script reader and all eight passes over arbitrary comment text,
// and the published command line over the same text (no -p token may survive).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sfx/command_line.h"
#include "sfx/environment.h"
#include "sfx/script.h"
#include "sfx/settings.h"

namespace {

// Answers like a small file system so that the TempMode search and the questions run.
class FuzzActions final : public tobrix::ScriptActions {
 public:
  std::optional<std::u16string> ProgramFilesFolder() override { return u"C:\\Program Files"; }
  std::u16string TempPath() override { return u"C:\\Temp"; }
  // The path length picks the answer: 14 fails, 12 exists, 10 is created, and 21 fails because 7
  // is tested first.
  tobrix::TempFolderResult CreateTempFolder(std::u16string_view path) override {
    if (path.size() % 7 == 0) return tobrix::TempFolderResult::kFailed;
    // Counts only lengths divisible by 3 and says kExists at most 49 times, so a search for a free
    // name comes to an end.
    return path.size() % 3 == 0 && ++probes_ < 50 ? tobrix::TempFolderResult::kExists
                                                   : tobrix::TempFolderResult::kCreated;
  }
  bool AskYesNo(std::u16string_view question, std::u16string_view) override { return question.size() % 2 == 0; }

 private:
  int probes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Halving drops an odd last byte, so data[2 * i + 1] stays in range.
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  tobrix::SfxOptions options;
  tobrix::SfxRunState runState;
  tobrix::MemoryEnvironment environment;
  // The value names its own variable twice; expansion that rescanned its result would double it
  // without end.
  environment.Set(u"A", u"%A%%A%");
  FuzzActions actions;
  tobrix::ScriptContext context{options, runState, environment, actions};
  options.scriptText = text;
  // The passes run in turn on one context, so a later pass meets the state that earlier ones left
  // there.
  for (tobrix::ScriptPass pass : {tobrix::PassPrepare, tobrix::PassDialog, tobrix::PassLicense, tobrix::PassTempFolder,
                                  tobrix::PassPresetup, tobrix::PassDelete, tobrix::PassShortcuts, tobrix::PassSetup}) {
    tobrix::RunScriptPass(context, pass);
  }
  if (options.destinationFolder.size() >= tobrix::kFolderCapacity) std::abort();

  const std::u16string published = tobrix::PublishedCommandLine(text);
  std::u16string token;
  // Steps over the first token without fetching it, so the loop checks from the second token on.
  std::optional<std::size_t> pos = tobrix::NextCommandLineToken(published, 0, nullptr);
  while (pos && (pos = tobrix::NextCommandLineToken(published, *pos, &token))) {
    // Matches a prefix in either case, so -pabc and /P both count; the size test comes first
    // because a lone dash has no second character.
    if (token.size() >= 2 && (token[0] == u'-' || token[0] == u'/') && (token[1] == u'p' || token[1] == u'P')) {
      std::abort();
    }
  }
  return 0;
}
