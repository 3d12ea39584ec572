// destination_fixture.h - a sandbox with a destination folder inside it, links placed
// there as another user would, and an engine run into the destination.
#pragma once

#include <filesystem>
#include <string>

#include "engine/sfx_settings.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix::test {

// tmp/dest is the destination; everything else under tmp is "outside".
struct Sandbox {
  TempDir tmp;
  std::filesystem::path dest = tmp.Path() / "dest";
  std::filesystem::path outside = tmp.Path() / "outside";
  Sandbox();
};

// A symbolic link at link pointing at target (relative targets as given). False where
// this system makes none (Wine, Windows without the privilege): the caller skips.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);
// Whether a link stands at path (not followed).
bool IsLink(const std::filesystem::path& path);
// The modification time of path; the clock's minimum when there is nothing.
std::filesystem::file_time_type TimeOf(const std::filesystem::path& path);

struct EngineRun {
  std::uint32_t code = 0;          // ExtractArchive's result
  std::uint32_t reporterCode = 0;  // the code kept by ErrorReporter
  FakeHooks hooks;
  SfxSettings settings;
};
// Writes module + archive as setup.exe in the sandbox and extracts it into dest.
void ExtractInto(Sandbox& box, const RawArchive& archive, EngineRun& run);

// The names directly in a folder, sorted.
std::string Listing(const std::filesystem::path& folder);

}  // namespace tobrix::test
