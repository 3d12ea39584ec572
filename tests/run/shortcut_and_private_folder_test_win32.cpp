// The Windows pieces of a run that need no dialog: the private folder's security (one
// protected entry for the user, which Wine does not keep on disk, so it is checked where
// it is built), and shortcuts going to the user folders an elevated copy is handed
// instead of its own desktop (a real elevation cannot be made under Wine).
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sfx/private_folder_win32.h"
#include "sfx/run_platform.h"
#include "sfx/settings.h"
#include "sfx/shortcuts_win32.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

// Creates real folders, a security descriptor and .lnk files through the Windows API, then checks
// what ended up on disk or in memory. The tests that write to disk each work below their own
// ScratchFolder, and this helper turns paths joined to that folder into the UTF-16 text the tested
// functions take. The shortcut test also changes the current directory of the process and the COM
// state of its thread, and puts both back once its links are made.
std::u16string U16(const fs::path& path) { return path.u16string(); }

class ScratchFolder {
 public:
  ScratchFolder() {
    // The process id keeps test programs running side by side apart, and the tick count separates
    // later folders of one process: process 4120 at tick 90500 gets tobrix-run-win32-4120-90500.
    path_ = fs::temp_directory_path() / ("tobrix-run-win32-" + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(GetTickCount()));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload reports failure instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PrivateFolderSecurity, OneProtectedEntryForTheUserInheritedBelow) {
  PrivateFolderSecurity security;
  ASSERT_TRUE(security.IsReady());
  auto* descriptor = const_cast<SECURITY_DESCRIPTOR*>(&security.Descriptor());
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // Without the protected flag, inheritable entries of the parent folder could join the list, and
  // the single entry checked below would no longer say who gets in.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  // A DACL that is present but null grants everyone full access, so this is checked apart from the
  // present flag.
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // Both inherit flags pass the entry on to files and subfolders; equality also rules out an
  // inherit-only entry, which would not apply to the folder itself.
  EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(allowed->Mask, 0x11060000u);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // TOKEN_USER holds a pointer to a SID stored in the same buffer, so info must stay alive until
  // EqualSid has run.
  unsigned char info[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, info, sizeof info, &size));
  CloseHandle(token);
  // The entry's SID is stored inline and SidStart is its first DWORD, so the address of that field
  // is the address of the SID.
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(info)->User.Sid));
}

TEST(CreatePrivateFolder, NewNameOnlyNeverAnExistingOne) {
  ScratchFolder dir;
  const std::u16string name = U16(dir.path() / "QalSFX0");
  EXPECT_EQ(CreatePrivateFolder(name), PrivateFolder::kCreated);
  EXPECT_TRUE(fs::is_directory(dir.path() / "QalSFX0"));
  // Anything already bearing the name, a folder here and a plain file below, answers kExists; a
  // missing parent folder is not created and answers kFailed.
  EXPECT_EQ(CreatePrivateFolder(name), PrivateFolder::kExists);
  std::ofstream(dir.path() / "QalSFX1") << "a file";
  EXPECT_EQ(CreatePrivateFolder(U16(dir.path() / "QalSFX1")), PrivateFolder::kExists);
  EXPECT_EQ(CreatePrivateFolder(U16(dir.path() / "missing" / "QalSFX0")), PrivateFolder::kFailed);
}

TEST(MakeScriptShortcut, GoesToTheHandedUserFolders) {
  // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread;
  // that case needs its CoUninitialize too.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ScratchFolder dir;
  fs::create_directories(dir.path() / "dest");
  std::ofstream(dir.path() / "dest" / "app.exe") << "MZ";
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  // The shortcuts name their target as a bare app.exe, so the folder holding it has to be the
  // current one.
  ASSERT_TRUE(SetCurrentDirectoryW((dir.path() / "dest").c_str()));
  SfxOptions options;
  options.userDesktopFolder = U16(dir.path() / "desktop");
  options.userProgramsFolder = U16(dir.path() / "programs");
  options.userStartupFolder = U16(dir.path() / "startup");
  ShortcutFields desktop;
  desktop.kind = u"D";
  desktop.target = u"app.exe";
  desktop.linkName = u"App";
  MakeScriptShortcut(options, desktop);
  ShortcutFields programs = desktop;
  programs.kind = u"p";
  programs.subFolder = u"Tools";
  MakeScriptShortcut(options, programs);
  ShortcutFields startup = desktop;
  startup.kind = u"T";
  MakeScriptShortcut(options, startup);
  // Windows does not remove a folder that is a process's current directory, so this must happen
  // before the ScratchFolder destructor runs.
  SetCurrentDirectoryW(saved);
  // The test never creates desktop, programs or startup, so these checks also show that missing
  // link folders are made, the Tools subfolder included.
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "desktop" / "App.lnk"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "programs" / "Tools" / "App.lnk"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "startup" / "App.lnk"));
  CoUninitialize();
}

}  // namespace
}  // namespace tobrix
