// tobrix_sfx_main_win32.cpp - entry of the Windows module: starts the user-interface
// services, reads the switches, publishes the environment variables, loads the language
// block, carries the run in the start dialog and ends with the run's exit code.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <string>

#include "engine/error_reporter.h"
#include "engine/sfx_settings.h"
#include "lang/language_block_file.h"
#include "lang/localized_strings.h"
#include "present/dialog_images_win32.h"
#include "present/html_view_win32.h"
#include "resources/resource.h"
#include "sfx/command_line.h"
#include "sfx/dialog_host_win32.h"
#include "sfx/elevation_handoff_win32.h"
#include "sfx/environment.h"
#include "sfx/planted_libraries.h"
#include "sfx/settings.h"
#include "sfx/sfx_run.h"
#include "sfx/start_dialog_win32.h"
#include "sfx/win32_handles_win32.h"
#include "sfx/win32_text_win32.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

// OLE for the process's one thread, shut down on every way out.
class OleScope {
 public:
  OleScope() noexcept : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleScope() {
    if (ok_) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;

 private:
  bool ok_;
};

class GdiplusScope {
 public:
  GdiplusScope() noexcept {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
  }
  ~GdiplusScope() {
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
  }
  GdiplusScope(const GdiplusScope&) = delete;
  GdiplusScope& operator=(const GdiplusScope&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

// The running module's full path (any length the system gives).
std::uint32_t RunModule(HINSTANCE instance) {
  ErrorReporter reporter;
  SfxSettings settings;
  SfxOptions options;
  SfxRunState runState;
  ProcessEnvironment environment;
  options.processPassword.SetFailureSink(&reporter);
  runState.dialogPassword.SetFailureSink(&reporter);

  options.startFolder = CurrentFolder();

  UniqueModule richEdit(static_cast<HMODULE>(LoadFromSystemFolder(u"riched20.dll")));
  OleScope ole;
  INITCOMMONCONTROLSEX controls{sizeof controls, 0x7FF};
  InitCommonControlsEx(&controls);
  GdiplusScope gdiplus;

  const std::u16string commandLine(U(GetCommandLineW()));
  try {
    ParseCommandLine(commandLine, options);
    // An elevated copy publishes the launching copy's command line, not its own.
    if (options.elevatedCopy) {
      if (!TakeOverLaunchingCopy(options, environment, &reporter)) ForgetInheritedCommandEnvironment();
    } else {
      SetCommandEnvironment(commandLine, environment);
    }
  } catch (const QalExit&) {
    return reporter.ExitCode();  // the password could not be protected
  }

  options.modulePath = ModuleFilePath();
  SetStartEnvironment(options.modulePath, CurrentLocalTime(), environment);

  // The dialog icon at the two sizes a window asks for (caption and task switcher), and the
  // logo for this screen's DPI.
  UniqueIcon icon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
  UniqueIcon smallIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  ScreenDpi dpi;
  UniqueGdiObject logo(LoadLogoBitmap(instance, dpi));

  LanguageText language;
  LoadLanguageBlock(language, reporter, options.modulePath, options.modulePath);
  std::unique_ptr<ModuleStringTable> moduleStrings = MakeModuleStringTable();
  LocalStrings strings(language, *moduleStrings);

  std::uint32_t exitCode = 0;
  {
    HtmlView introView;
    HtmlView licenseView;
    DialogServices services{language, instance, icon.get(), smallIcon.get(), static_cast<HBITMAP>(logo.get()), &dpi};
    StartDialog dialog(services, options, runState, strings, introView, licenseView);
    dialog.SetProtectionFailureSink(&reporter);
    SfxRun run(RunContext{options, runState, settings, reporter, environment, strings, dialog});
    reporter.SetOutput(&run);
    try {
      (void)dialog.Run(run);
    } catch (const QalExit&) {
      // Already recorded; the run ends with the code the reporter kept.
    }
    exitCode = run.Finish();
    // The run went on in the elevated copy; its exit code stays its own.
    if (UniqueKernelHandle copy = dialog.TakeElevatedProcess()) WaitForElevatedCopy(copy.get());
    reporter.SetOutput(nullptr);
  }
  return exitCode;
}

}  // namespace
}  // namespace tobrix

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (!tobrix::CheckPlantedLibraries()) return 0;
  return static_cast<int>(tobrix::RunModule(instance));
}
