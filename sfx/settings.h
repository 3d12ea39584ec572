// settings.h - the front end's options (command line and script) and its run state, beside
// the engine's extraction settings; plain records the program entry owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/protected_password.h"
#include "engine/sfx_settings.h"

namespace tobrix {

// Capacity (terminator included) of the folder and path texts of SfxOptions: what is
// stored there holds at most kFolderCapacity - 1 characters.
inline constexpr std::size_t kFolderCapacity = 2048;

// A window or process handle of the platform, opaque to portable code.
using PlatformHandle = void*;

// Assigns source to dest cut to capacity - 1 characters (capacity 0 empties dest).
void AssignCut(std::u16string& dest, std::u16string_view source, std::size_t capacity);

// silentMode values with a name; 3 to 9 come only from the script.
enum SilentMode : int {
  kNotSilent = 0,
  kSilentHidden = 1,   // the start dialog is never shown unless messages must be read
  kSilentVisible = 2,  // shown, starts at once, destination box disabled
};

// The front end's options: filled by start-up and the command line, then by the script;
// read by the dialogs, the setup launcher and the exit-code rule. One per process.
struct SfxOptions {
  SfxOptions() = default;
  SfxOptions(const SfxOptions&) = delete;
  SfxOptions& operator=(const SfxOptions&) = delete;

  std::u16string modulePath;         // the running module's full path
  std::u16string startFolder;        // the current folder at start-up
  std::u16string destinationFolder;  // -d switch or the script's Path; empty = not set
  std::u16string setupParameters;    // -sp switch
  int silentMode = kNotSilent;
  bool silentFromCommandLine = false;  // -s, -s1 or -s2 (not -sp)
  bool elevatedCopy = false;           // -el
  ProtectedPassword processPassword;   // -p, the hand-off, or a typed password
  bool overwriteAll = false;
  bool skipExisting = false;
  bool freshenOnly = false;
  bool updateOnly = false;
  bool hasSetupCommand = false;
  bool tempMode = false;
  std::u16string tempFolder;
  bool savePath = false;
  bool setupCodeGiven = false;
  std::int32_t setupCodeValue = 1000;
  std::optional<std::u16string> introText;     // joined "Text" commands; none = no Text
  std::optional<std::u16string> licenseText;   // "License" block; none = no licence
  std::optional<std::u16string> licenseTitle;  // non-empty "License" value
  std::u16string userStartupFolder;
  std::u16string userProgramsFolder;
  std::u16string userDesktopFolder;
  std::optional<std::u16string> scriptText;  // the archive comment; none = no comment
};

// The front end's changing state during one run. One per process.
struct SfxRunState {
  SfxRunState() = default;
  SfxRunState(const SfxRunState&) = delete;
  SfxRunState& operator=(const SfxRunState&) = delete;

  PlatformHandle mainDialog = nullptr;
  bool cancelRequested = false;
  int messageCount = 0;
  bool messageWindowShown = false;
  bool extractionActive = false;
  bool engineRunning = false;
  bool paused = false;
  bool closeArmed = false;
  bool engineAborted = false;
  bool fileInUseSeen = false;
  PlatformHandle elevatedProcess = nullptr;
  bool setupExitCodeSeen = false;
  std::uint32_t setupExitCodeMax = 0;
  std::uint32_t exitDelay = 0;  // milliseconds
  ProtectedPassword dialogPassword;
  std::uint64_t replaceNewSize = 0;
  const std::uint64_t* replaceNewTime = nullptr;  // nanoseconds since 1601-01-01 UTC
};

// The process exit code from the code ErrorReporter kept (after a cancel has been turned
// into 255) and the "SetupCode" rules: without SetupCode the kept code; with a waited-for
// setup program's exit code its maximum (plus setupCodeValue when that is positive);
// otherwise the kept code minus a negative setupCodeValue. Arithmetic wraps at 32 bits.
[[nodiscard]] std::uint32_t FinalExitCode(std::uint32_t keptCode, const SfxOptions& options,
                                          const SfxRunState& runState) noexcept;

}  // namespace tobrix
