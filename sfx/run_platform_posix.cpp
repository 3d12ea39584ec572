// run_platform_posix.cpp - the run's system services on POSIX: chdir, the monotonic clock,
// $TMPDIR, a private folder (mkdir 0700), and programs started with posix_spawn (no shell).
#include "sfx/run_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sfx/command_line.h"
#include "support/native_path_posix.h"
#include "support/text_convert.h"

extern char** environ;

namespace tobrix {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The first executable named name on PATH, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string folder = all.substr(start, end - start);
    if (folder.empty()) folder.assign(1, '.');
    std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// The parameters split as the module's own command line is split: blanks separate,
// double quotes group.
std::vector<std::string> SplitParameters(const std::optional<std::u16string>& parameters) {
  std::vector<std::string> words;
  if (!parameters) return words;
  std::size_t pos = 0;
  std::u16string token;
  while (auto next = NextCommandLineToken(*parameters, pos, &token)) {
    // Parameters are text for the program, not engine names: no separator conversion.
    words.push_back(WideToUtf8(token));
    pos = *next;
  }
  return words;
}

bool Spawn(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

bool SetCurrentFolder(std::u16string_view folder) noexcept {
  try {
    return chdir(ToNativePath(folder).c_str()) == 0;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

std::uint32_t TickCount() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

void SleepMilliseconds(std::uint32_t milliseconds) noexcept {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::u16string TemporaryFolderPath() {
  const char* tmp = getenv("TMPDIR");
  std::string folder = (tmp != nullptr && *tmp != 0) ? tmp : "/tmp";
  std::u16string engine = FromNativePath(folder);
  if (engine.empty() || engine.back() != u'\\') engine += u'\\';
  return engine;
}

PrivateFolder CreatePrivateFolder(std::u16string_view path) noexcept {
  std::string name;
  try {
    name = ToNativePath(path);
  } catch (...) {
    errno = ENOMEM;
    return PrivateFolder::kFailed;
  }
  // mkdir never follows a link at the name: one standing there is EEXIST like a folder.
  if (mkdir(name.c_str(), 0700) != 0) return errno == EEXIST ? PrivateFolder::kExists : PrivateFolder::kFailed;
  // The umask may have taken bits the owner needs; the mode is set through the new
  // folder's own descriptor, after checking that it is the folder just made.
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return PrivateFolder::kFailed;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 07777) != 0700) ok = fchmod(fd, 0700) == 0;
  const int saved = errno;
  close(fd);
  errno = saved;
  return ok ? PrivateFolder::kCreated : PrivateFolder::kFailed;
}

bool IsProgramFile(std::u16string_view file) { return IsExecutableFile(ToNativePath(file)); }

std::optional<std::u16string> ReadProgramFilesFolder() { return std::nullopt; }
std::optional<std::u16string> ReadSavedDestination(std::u16string_view) { return std::nullopt; }
void WriteSavedDestination(std::u16string_view, std::u16string_view) noexcept {}

bool MoveForDeletionAtRestart(std::u16string_view, std::u16string_view) noexcept {
  // A file in use can be deleted here at once; there is no deletion at restart.
  return false;
}

StartedProgram::~StartedProgram() {
  // The program goes on by itself; a child that ended is reaped so that it leaves no zombie.
  if (started_ && !ended_) waitpid(static_cast<pid_t>(handle_), nullptr, WNOHANG);
}

void StartedProgram::WaitForExit(const std::function<void()>& pump) {
  if (!started_ || ended_) return;
  int status = 0;
  pid_t pid = static_cast<pid_t>(handle_);
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      ended_ = true;
      return;
    }
    // Short sleeps rather than a blocking wait: a signal that lands just before a
    // blocking waitpid would leave it waiting for the program's own end. The pump hears
    // of such signals.
    if (pump) pump();
    SleepMilliseconds(20);
  }
  ended_ = true;
  if (WIFEXITED(status)) {
    exitCode_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    exitKnown_ = true;
  } else if (WIFSIGNALED(status)) {
    exitCode_ = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    exitKnown_ = true;
  }
}

std::optional<std::uint32_t> StartedProgram::ExitCode() {
  if (!exitKnown_) return std::nullopt;
  return exitCode_;
}

void StartedProgram::WaitUntilIdle(std::uint32_t) noexcept {}

void StartedProgram::RequestEnd() noexcept {
  if (started_ && !ended_ && !endRequested_) {
    endRequested_ = true;
    kill(static_cast<pid_t>(handle_), SIGTERM);
  }
}

bool StartProgram(const ProgramLaunch& launch, StartedProgram& program) {
  std::string file = ToNativePath(launch.file);
  if (file.empty()) return false;
  std::vector<std::string> arguments = SplitParameters(launch.parameters);
  std::string executable;
  if (file.find('/') == std::string::npos && !IsExistingFile(file)) {
    executable = FindOnPath(file);
  } else if (IsExecutableFile(file)) {
    executable = file;
  } else if (IsExistingFile(file)) {
    // A document: open it with the desktop's association when there is one.
    executable = FindOnPath("xdg-open");
    if (executable.empty()) return false;
    arguments.assign(1, file);
  }
  if (executable.empty()) return false;
  pid_t pid = 0;
  if (!Spawn(executable, arguments, pid)) return false;
  program.started_ = true;
  program.handle_ = pid;
  return true;
}

}  // namespace tobrix
