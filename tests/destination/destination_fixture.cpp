// destination_fixture.cpp - the sandbox, links and engine runs of destination_fixture.h.
#include "tests/destination/destination_fixture.h"

#include <set>
#include <system_error>

namespace tobrix::test {

namespace fs = std::filesystem;

// Builds a throwaway tree with a destination and a sibling folder, makes and inspects links in it,
// and runs an extraction there. ExtractInto writes the installer next to dest, not in it, so
// Listing of dest shows only what tests placed or extraction left.
Sandbox::Sandbox() {
  fs::create_directories(dest);
  fs::create_directories(outside);
}

bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
  std::error_code ec;
  if (folder) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  // Looks at the link itself, so one whose target does not exist yet still counts as made.
  return !ec && IsLink(link);
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

fs::file_time_type TimeOf(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type time = fs::last_write_time(path, ec);
  return ec ? fs::file_time_type::min() : time;
}

void ExtractInto(Sandbox& box, const RawArchive& archive, EngineRun& run) {
  const fs::path installer = box.tmp.Path() / "setup.exe";
  WriteFile(installer, DummyModule() + archive.Build());
  ErrorReporter reporter(&run.hooks);
  run.code = RunExtract(installer, box.dest, run.hooks, &reporter, &run.settings);
  run.reporterCode = reporter.ExitCode();
}

std::string Listing(const fs::path& folder) {
  // Directory order is unspecified; the set makes the result comparable, "b" and "a" giving "a b".
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

}  // namespace tobrix::test
