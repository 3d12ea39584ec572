// tobrix_sfx_main_console.cpp - entry of the Linux console self-extractor: reads its own
// file (module + optional language block + ZIP archive), runs the installation script on
// the terminal and ends with the exit code of the run.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine/error_reporter.h"
#include "engine/sfx_settings.h"
#include "lang/language_block_file.h"
#include "lang/localized_strings.h"
#include "sfx/command_line.h"
#include "sfx/console_front_end.h"
#include "sfx/console_terminal.h"
#include "sfx/environment.h"
#include "sfx/settings.h"
#include "sfx/sfx_run.h"
#include "support/native_path_posix.h"
#include "support/text_convert.h"

#ifndef TOBRIX_VERSION
#define TOBRIX_VERSION "0.1.0"
#endif

namespace tobrix {
namespace {

constexpr const char kUsage[] =
    "usage: %s [-d<folder>] [-p<password>] [-s | -s1 | -s2] [-sp<parameters>]\n"
    "\n"
    "A self-extracting installer: this file carries a ZIP archive and the\n"
    "installation script in its comment. Without switches it shows what it will\n"
    "install and where, and asks before it starts.\n"
    "\n"
    "  -d<folder>      extract into <folder> (the script's Path is then ignored)\n"
    "  -p<password>    password for encrypted files (asked for when missing)\n"
    "  -s, -s1         silent: print only error lines and the summary, ask nothing\n"
    "                  before extracting\n"
    "  -s2             silent, but print the progress lines\n"
    "  -sp<parameters> parameters for a Setup program that has none of its own\n"
    "  --help          this text      --version   the version\n"
    "\n"
    "When standard input is not a terminal nothing is asked: existing files are\n"
    "kept, a needed password or an unaccepted license cancels the run.\n"
    "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) stops the extraction like Cancel.\n"
    "Exit codes: 0 success, 1 warning,\n"
    "2 fatal error, 3 damaged archive, 5 write error, 6 cannot open, 8 out of\n"
    "memory, 9 cannot create a file, 10 nothing extracted, 12 read error,\n"
    "255 cancelled; a script's SetupCode may pass on the setup program's code.\n"
    "See docs/console.md.\n";

// The command line as one text that the module's tokenizer splits back into argv:
// a token with blanks, tabs or quotes is quoted and its quotes doubled.
std::u16string JoinArguments(int argc, char** argv) {
  std::u16string line;
  for (int i = 0; i < argc; ++i) {
    std::u16string word = Utf8ToWide(argv[i]);
    if (i > 0) line += u' ';
    bool quote = word.empty() || word.find_first_of(u" \t\"") != std::u16string::npos;
    if (!quote) {
      line += word;
      continue;
    }
    line += u'"';
    for (char16_t c : word) {
      if (c == u'"') line += u"\"\"";
      else line += c;
    }
    line += u'"';
  }
  return line;
}

// The running module's own file, in the engine's form.
std::u16string ModulePath(const char* argv0) {
  char buffer[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n > 0) {
    buffer[n] = 0;
    return FromNativePath(buffer);
  }
  char* real = realpath(argv0, nullptr);
  std::u16string path = FromNativePath(real != nullptr ? real : argv0);
  free(real);
  return path;
}

int RunConsole(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf(kUsage, argv[0]);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("tobrix-sfx %s\n", TOBRIX_VERSION);
    return 0;
  }

  ConsoleTerminal terminal;
  ErrorReporter reporter;
  SfxSettings settings;
  SfxOptions options;
  SfxRunState runState;
  ProcessEnvironment environment;
  options.processPassword.SetFailureSink(&reporter);
  runState.dialogPassword.SetFailureSink(&reporter);

  options.modulePath = ModulePath(argv[0]);
  options.startFolder = CurrentFolder();
  const std::u16string commandLine = JoinArguments(argc, argv);
  ParseCommandLine(commandLine, options);
  // -el hands a run over to an elevated copy on Windows; the console has no such copy.
  options.elevatedCopy = false;
  SetCommandEnvironment(commandLine, environment);
  // Programs the script starts see the module's path in the system's own form.
  SetStartEnvironment(Utf8ToWide(ToNativePath(options.modulePath)), CurrentLocalTime(), environment);

  LanguageText language;
  LoadLanguageBlock(language, reporter, options.modulePath, options.modulePath);
  EnglishModuleStrings moduleStrings;
  LocalStrings strings(language, moduleStrings);

  ConsolePresenter presenter(terminal, options);
  SfxRun run(RunContext{options, runState, settings, reporter, environment, strings, presenter});
  reporter.SetOutput(&run);

  try {
    switch (run.Initialise()) {
      case RunStart::kWaitForUser:
        if (auto destination = presenter.ConfirmStart()) {
          (void)run.PressDefault(*destination);
        } else {
          (void)run.PressCancel();
        }
        break;
      case RunStart::kStartNow:
        (void)run.PressDefault(presenter.DestinationText());
        break;
      case RunStart::kEnded:
        break;
    }
  } catch (const QalExit&) {
    // Already recorded; the run ends with the code kept by the reporter.
  }
  return static_cast<int>(run.Finish() & 0xFF);
}

}  // namespace
}  // namespace tobrix

int main(int argc, char** argv) { return tobrix::RunConsole(argc, argv); }
