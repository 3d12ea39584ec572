// run_platform.h - the system services a run needs besides files: the current folder, time,
// sleeping, the temporary folder, a private folder, the registry's folders and saved
// destinations, moving a file aside for later deletion, and starting programs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// Makes folder the process's current folder. False on failure; the platform's last error
// tells why (support's system_error.h classifies it).
[[nodiscard]] bool SetCurrentFolder(std::u16string_view folder) noexcept;

// Milliseconds since some fixed moment (wraps at 32 bits); paces the console's progress line.
[[nodiscard]] std::uint32_t TickCount() noexcept;

void SleepMilliseconds(std::uint32_t milliseconds) noexcept;

// The system's folder for temporary files in the engine's form, ending in "\" (Windows:
// GetTempPathW; POSIX: $TMPDIR, else /tmp).
[[nodiscard]] std::u16string TemporaryFolderPath();

// What CreatePrivateFolder did.
enum class PrivateFolder {
  kCreated,  // a new folder only the current user may use
  kExists,   // something of that name is there already (a link too): never used or changed
  kFailed,   // nothing was created, for another reason (the last error tells which)
};
// Creates one new folder that only the current user may use, in one call that fails when
// the name exists, so a folder someone else made is never taken over. Windows: a protected
// access list with one entry for the user's SID; POSIX: mode 0700, checked through the new
// folder's own descriptor.
[[nodiscard]] PrivateFolder CreatePrivateFolder(std::u16string_view path) noexcept;

// The registry's Program Files folder; none where the platform has no such value.
[[nodiscard]] std::optional<std::u16string> ReadProgramFilesFolder();

// The destination saved under valueName; none when there is none (or no registry).
[[nodiscard]] std::optional<std::u16string> ReadSavedDestination(std::u16string_view valueName);
// Saves a chosen destination under valueName; failures are ignored.
void WriteSavedDestination(std::u16string_view valueName, std::u16string_view folder) noexcept;

// Renames path to newName and marks newName for deletion at the next restart (a file in
// use that cannot be deleted now). False when either step is impossible here.
bool MoveForDeletionAtRestart(std::u16string_view path, std::u16string_view newName) noexcept;

// True when file names a program rather than a document (Windows: the ".exe" extension;
// POSIX: an executable regular file).
[[nodiscard]] bool IsProgramFile(std::u16string_view file);

// One program to start, as the setup launcher prepared it.
struct ProgramLaunch {
  std::u16string file;                    // a path or a bare program name
  std::optional<std::u16string> parameters;
  bool installVerb = false;               // ".inf": the "Install" verb
  int showState = 1;                      // SW_* value
  bool presetup = false;                  // no error UI of the shell
};

// A started program. Owns its process handle; the destructor closes it (never kills).
class StartedProgram {
 public:
  StartedProgram() noexcept = default;
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  [[nodiscard]] bool IsStarted() const noexcept { return started_; }
  // Waits until the program has ended; pump is called between short waits so that the
  // windows stay alive (Windows) and is not needed on POSIX.
  void WaitForExit(const std::function<void()>& pump);
  // The program's exit code once it has ended; none when it cannot be read.
  [[nodiscard]] std::optional<std::uint32_t> ExitCode();
  // Waits at most milliseconds until the program is ready for input (Windows only).
  void WaitUntilIdle(std::uint32_t milliseconds) noexcept;
  // Asks a running program to end (POSIX: SIGTERM to it); the run is ending by a signal
  // that would otherwise leave it behind. Nothing on Windows, where no signal ends a run.
  void RequestEnd() noexcept;

 private:
  friend bool StartProgram(const ProgramLaunch& launch, StartedProgram& program);
  bool started_ = false;
  bool ended_ = false;
  bool endRequested_ = false;
  std::intptr_t handle_ = 0;     // HANDLE, or the process id on POSIX
  std::uint32_t exitCode_ = 0;
  bool exitKnown_ = false;
};

// Starts the program. Windows: ShellExecuteExW with the default action (or "Install").
// POSIX: an executable file runs directly with its parameters split like a command line
// (no shell); any other existing file is opened with xdg-open when it is installed; a
// bare name is looked up on PATH. False when nothing was started.
bool StartProgram(const ProgramLaunch& launch, StartedProgram& program);

}  // namespace tobrix
