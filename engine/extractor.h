// extractor.h - the archive engine's entry point: extracts the archive named by the
// settings into the current folder and returns the process exit code.
#pragma once

#include <cstdint>

namespace tobrix {

class ErrorReporter;
class FrontEndHooks;
class SfxSettings;

// Extracts settings.ArchivePath() (entries selected by the mask list) into the current
// folder, asking the front end through hooks and reporting every failure to reporter.
// Returns the exit code (0 success; the QalExitCode values otherwise), which is also
// recorded with reporter when not 0. Never throws: fatal conditions end the run.
// settings.overwriteState may change through the answers "yes/no to all"; for a split
// archive the archive path ends as the last volume's name.
[[nodiscard]] std::uint32_t ExtractArchive(SfxSettings& settings, FrontEndHooks& hooks, ErrorReporter& reporter);

}  // namespace tobrix
