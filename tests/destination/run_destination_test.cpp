// run_destination_test.cpp - the run's own steps in the destination: the write probe opens
// nothing that stands there, and "Delete" acts inside the destination only, removing a
// link as itself and never following one.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codec/protected_password.h"
#include "engine/error_reporter.h"
#include "engine/sfx_settings.h"
#include "lang/language_block.h"
#include "lang/localized_strings.h"
#include "sfx/environment.h"
#include "sfx/run_platform.h"
#include "sfx/run_presenter.h"
#include "sfx/settings.h"
#include "sfx/sfx_run.h"
#include "tests/destination/destination_fixture.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

std::u16string Engine(const fs::path& path) { return test::Widen(path.string()); }

// Answers nothing and remembers the message boxes.
class QuietPresenter final : public RunPresenter {
 public:
  void SetTitle(std::u16string_view) override {}
  void SetDestinationText(std::u16string_view f) override { destination = f; }
  void AddDestinationItem(std::u16string_view) override {}
  std::u16string DestinationText() override { return destination; }
  void DisableDestination(bool) override {}
  void SetStartTexts(std::u16string_view, std::u16string_view) override {}
  void SetDefaultButtonText(std::u16string_view) override {}
  void ShowIntroduction(std::u16string_view) override {}
  bool ShowLicense(const std::optional<std::u16string>&, std::u16string_view) override { return true; }
  void ClearMessages() override {}
  void AppendMessage(bool, std::u16string_view) override {}
  int ShowMessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    boxes.emplace_back(text);
    return kBoxResultOk;
  }
  void ExtractionStarted(std::u16string_view) override {}
  void SetCurrentFile(std::u16string_view) override {}
  void SetProgress(int, std::uint64_t, std::uint64_t) override {}
  void PumpMessages() override {}
  int AskReplaceFile(std::u16string_view, std::uint64_t, std::uint64_t) override { return kReplaceNo; }
  std::optional<std::u16string> AskNewName(std::u16string_view) override { return std::nullopt; }
  bool AskPassword(std::u16string_view, ProtectedPassword&) override { return false; }
  void EndDialog(int) override {}

  std::u16string destination;
  std::vector<std::u16string> boxes;
};

// A sandbox and the objects of one run of a module whose archive is empty and whose
// comment is script, pressed at once with the destination.
struct RunWorld {
  RunWorld() : saved(fs::current_path()) {}
  ~RunWorld() { fs::current_path(saved); }

  void Run(const std::string& script, const fs::path& destination) {
    const fs::path module = box.tmp.Path() / "module.run";
    std::ofstream out(module, std::ios::binary);
    out << "MZ fake module image ";
    const unsigned char end[20] = {'P', 'K', 5, 6};
    out.write(reinterpret_cast<const char*>(end), sizeof end);
    out.put(static_cast<char>(script.size() & 0xFF));
    out.put(static_cast<char>(script.size() >> 8));
    out << script;
    out.close();
    options.modulePath = Engine(module);
    options.startFolder = Engine(saved);
    SfxRun run(RunContext{options, runState, settings, reporter, environment, strings, presenter});
    reporter.SetOutput(&run);
    (void)run.Initialise();
    (void)run.PressDefault(Engine(destination));
    reporter.SetOutput(nullptr);
    fs::current_path(saved);
  }

  fs::path saved;
  Sandbox box;
  ErrorReporter reporter;
  SfxSettings settings;
  SfxOptions options;
  SfxRunState runState;
  MemoryEnvironment environment;
  LanguageText language;
  EnglishModuleStrings table;
  LocalStrings strings{language, table};
  QuietPresenter presenter;
};

TEST(DestinationRun, WriteProbeOpensNothingThatStandsThere) {
  RunWorld world;
  Sandbox& box = world.box;
  // Another user fills the shared destination with links (where links can be made, else
  // files) under every name a millisecond clock would give the probe in the next seconds.
  // (Under Wine, which makes no links, planting is slow: fewer names, which only show
  // that the probe leaves planted files alone.)
  const fs::path victim = box.tmp.Path() / "victim.txt";
  test::WriteFile(victim, "precious");
  const std::uint32_t now = TickCount();
  const bool links = test::MakeLink(victim, box.dest / ("__tmp_qal_sfx_access_check_" + std::to_string(now)), false);
  const std::uint32_t planted = links ? 5000 : 300;
  for (std::uint32_t n = now + (links ? 1 : 0); n != now + planted; ++n) {
    const fs::path name = box.dest / ("__tmp_qal_sfx_access_check_" + std::to_string(n));
    if (links) {
      ASSERT_TRUE(test::MakeLink(victim, name, false));
    } else {
      test::WriteFile(name, "planted");
    }
  }
  world.Run("Silent=1\r\n", box.dest);
  EXPECT_TRUE(world.presenter.boxes.empty()) << "the destination is accepted";
  EXPECT_EQ(test::ReadFile(victim), "precious");
  std::size_t count = 0;
  for (const auto& item : fs::directory_iterator(box.dest)) {
    ++count;
    const std::string name = item.path().filename().string();
    ASSERT_EQ(name.rfind("__tmp_qal_sfx_access_check_", 0), 0u) << "left behind: " << name;
    EXPECT_EQ(test::IsLink(item.path()), links) << name;
    if (!links) {
      EXPECT_EQ(test::ReadFile(item.path()), "planted") << name;
    }
  }
  EXPECT_EQ(count, planted) << "the probe is removed, every planted name stays";
}

TEST(DestinationRun, DeleteActsInsideTheDestinationOnly) {
  struct Case {
    const char* value;
    bool needsLink;
    std::vector<const char*> gone;  // relative to dest
    std::vector<const char*> kept;  // relative to the sandbox
  };
  const Case cases[] = {
      {"..\\victim_dir", false, {"victim_dir"}, {"victim_dir/f.txt", "dest/cache"}},
      {"../victim.txt", false, {"victim.txt"}, {"victim.txt"}},
      {"/victim.txt", false, {"victim.txt"}, {"victim.txt", "dest/victim_dir/f.txt"}},
      {"cache\\*", true, {}, {"victim_dir/f.txt", "dest/cache"}},
      {"cache/f.txt", true, {}, {"victim_dir/f.txt"}},
      {"cache", true, {"cache"}, {"victim_dir/f.txt"}},
      {"*", true, {"cache", "victim_dir", "victim.txt"}, {"victim_dir/f.txt", "victim.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RunWorld world;
    Sandbox& box = world.box;
    // Namesakes outside and inside the destination.
    for (const fs::path& base : {box.tmp.Path(), box.dest}) {
      fs::create_directories(base / "victim_dir");
      test::WriteFile(base / "victim_dir" / "f.txt", "f");
      test::WriteFile(base / "victim.txt", "v");
    }
    const bool haveLink = test::MakeLink("../victim_dir", box.dest / "cache", true);
    if (!haveLink) test::WriteFile(box.dest / "cache", "c");
    if (c.needsLink && !haveLink) continue;  // this system makes no links
    world.Run("Delete=" + std::string(c.value) + "\r\nSilent=1\r\n", box.dest);
    for (const char* name : c.gone) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(box.dest / name))) << "still there: dest/" << name;
    }
    for (const char* name : c.kept) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(box.tmp.Path() / name))) << "deleted: " << name;
    }
  }
}

TEST(DeletePlan, NamesAreMadeSafeAsEntryNames) {
  struct Case {
    std::u16string_view value;
    std::u16string pattern;  // empty: nothing is deleted
  };
  const Case cases[] = {
      {u"..\\victim", u"C:\\App\\victim"},
      {u"a/../../b/*.tmp", u"C:\\App\\b/*.tmp"},
      {u"C:\\Windows\\x.dll", u"C:\\App\\Windows\\x.dll"},
      {u"\\\\server\\share\\f", u"C:\\App\\f"},
      {u"/etc/passwd", u"C:\\App\\etc/passwd"},
      {u"dir\\a:b", u"C:\\App\\dir\\a_b"},
      {u"..", u""},
      {u"dir\\..", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanDelete(u"C:\\App", c.value).pattern, c.pattern) << test::Narrow(c.value);
  }
}

}  // namespace
}  // namespace tobrix
