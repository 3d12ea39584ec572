// run_platform_win32.cpp - the run's system services on Windows: the current folder, the
// tick count, the temporary folder, a folder with an access list for the current user, the
// registry's folders, deletion at restart, and ShellExecuteExW.
#include "sfx/run_platform.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "sfx/private_folder_win32.h"
#include "support/path_utils.h"

namespace tobrix {
namespace {

// Both character types are 16 bits wide on Windows. The pointer is valid only while text lives
// unchanged, so don't pass a temporary whose result is kept.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Limits a path to kPathCapacity - 1 characters, leaving room for a terminator in buffers of that
// capacity; anything beyond is dropped.
std::u16string Cut(std::u16string_view text) {
  return std::u16string(text.substr(0, std::min<std::size_t>(text.size(), kPathCapacity - 1)));
}

constexpr wchar_t kSavedPathKey[] = L"Software\\Tobrix SFX";

std::optional<std::u16string> ReadRegistryString(HKEY root, const wchar_t* key, const wchar_t* value,
                                                  std::size_t maxBytes) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
  // One character more than the query is told about: for 4096 bytes the string has 2049
  // characters. The last stays null, so a stored value without a terminator is still ended.
  std::u16string data(maxBytes / 2 + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(maxBytes);
  LONG result = RegQueryValueExW(handle, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &bytes);
  RegCloseKey(handle);
  // A value larger than maxBytes fails with ERROR_MORE_DATA and counts as none, not as a shortened
  // path.
  if (result != ERROR_SUCCESS) return std::nullopt;
  // bytes now holds the stored size, usually with the terminator. "C:\A" is 10 bytes, so 5
  // characters remain here and the cut at the null leaves 4.
  data.resize(std::min<std::size_t>(bytes / 2, kPathCapacity - 1));
  std::size_t nul = data.find(u'\0');
  if (nul != std::u16string::npos) data.resize(nul);
  return data;
}

}  // namespace

bool SetCurrentFolder(std::u16string_view folder) noexcept {
  std::u16string name = Cut(folder);
  if (SetCurrentDirectoryW(W(name))) return true;
  // Saved before the long form is tried, since those calls can overwrite it; the caller sees why
  // the plain name failed.
  DWORD error = GetLastError();
  char16_t longForm[kPathCapacity];
  if (ToLongPath(name.c_str(), longForm, kPathCapacity) &&
      SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(longForm))) {
    return true;
  }
  SetLastError(error);
  return false;
}

std::uint32_t TickCount() noexcept { return GetTickCount(); }

void SleepMilliseconds(std::uint32_t milliseconds) noexcept { Sleep(milliseconds); }

std::u16string TemporaryFolderPath() {
  wchar_t buffer[MAX_PATH + 2] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  // On success n is the length without the terminator. When the buffer is too small, n is the size
  // needed instead, and the buffer must not be read to that length.
  std::u16string folder(reinterpret_cast<const char16_t*>(buffer), n <= MAX_PATH + 1 ? n : 0);
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

PrivateFolder CreatePrivateFolder(std::u16string_view path) noexcept {
  PrivateFolderSecurity security;
  // Without the descriptor nothing is created, rather than a folder with inherited access.
  if (!security.IsReady()) return PrivateFolder::kFailed;
  std::u16string name = Cut(path);
  // The access list goes in with the creation itself, so the folder never exists with wider
  // access.
  if (CreateDirectoryW(W(name), security.Attributes())) return PrivateFolder::kCreated;
  DWORD error = GetLastError();
  char16_t longForm[kPathCapacity];
  // An existing name is final; other errors, such as a path too long for the plain form, get a
  // second try.
  if (error != ERROR_ALREADY_EXISTS && ToLongPath(name.c_str(), longForm, kPathCapacity)) {
    if (CreateDirectoryW(reinterpret_cast<const wchar_t*>(longForm), security.Attributes())) {
      return PrivateFolder::kCreated;
    }
    // Unlike in SetCurrentFolder, the later error replaces the first, because the long form may be
    // the one to reveal that the name exists.
    error = GetLastError();
  }
  SetLastError(error);
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PrivateFolder::kExists : PrivateFolder::kFailed;
}

bool IsProgramFile(std::u16string_view file) {
  std::u16string name(file);
  const char16_t* extension = ExtensionOf(name.c_str());
  // An ordinal comparison that ignores case, so ".EXE" matches whatever the user's locale.
  return extension != nullptr && CompareStringOrdinal(reinterpret_cast<const wchar_t*>(extension), -1, L".exe", -1,
                                                      TRUE) == CSTR_EQUAL;
}

std::optional<std::u16string> ReadProgramFilesFolder() {
  return ReadRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                            4096);
}

std::optional<std::u16string> ReadSavedDestination(std::u16string_view valueName) {
  std::u16string name(valueName);
  return ReadRegistryString(HKEY_CURRENT_USER, kSavedPathKey, W(name), 4096);
}

void WriteSavedDestination(std::u16string_view valueName, std::u16string_view folder) noexcept {
  HKEY handle = nullptr;
  // Opens the key when it exists and creates it otherwise, so the first save needs no preparation.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSavedPathKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::u16string name(valueName);
  std::u16string data(folder);
  // REG_SZ data is measured in bytes and includes the terminator: "D:\Games" has 8 characters and
  // is stored as 18 bytes.
  RegSetValueExW(handle, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

bool MoveForDeletionAtRestart(std::u16string_view path, std::u16string_view newName) noexcept {
  std::u16string from(path);
  std::u16string to(newName);
  // MoveFileW fails when newName already exists, so no other file is overwritten.
  if (!MoveFileW(W(from), W(to))) return false;
  MoveFileExW(W(to), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}

StartedProgram::~StartedProgram() {
  if (started_ && handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void StartedProgram::WaitForExit(const std::function<void()>& pump) {
  if (!started_ || handle_ == 0) return;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  // Waits in steps of 10 ms and looks at the message queue between them. Any result other than a
  // timeout ends the loop.
  while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
    MSG message;
    // PM_NOREMOVE leaves the message queued for pump, or for GetMessageW below, which therefore
    // finds one waiting. pump runs only when there is a message.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (pump) {
        pump();
      } else if (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  ended_ = true;
}

std::optional<std::uint32_t> StartedProgram::ExitCode() {
  if (!started_ || handle_ == 0) return std::nullopt;
  DWORD code = 0;
  // For a process still running this yields STILL_ACTIVE (259) as if it were an exit code, so call
  // WaitForExit first.
  if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code)) return std::nullopt;
  return static_cast<std::uint32_t>(code);
}

void StartedProgram::WaitUntilIdle(std::uint32_t milliseconds) noexcept {
  if (started_ && handle_ != 0) WaitForInputIdle(reinterpret_cast<HANDLE>(handle_), milliseconds);
}

void StartedProgram::RequestEnd() noexcept { endRequested_ = true; }

bool StartProgram(const ProgramLaunch& launch, StartedProgram& program) {
  // info only points into file and parameters, so both must live until ShellExecuteExW has
  // returned.
  std::u16string file(launch.file);
  std::u16string parameters = launch.parameters ? *launch.parameters : std::u16string();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS is what makes the shell hand back hProcess, which the waiting and the
  // exit code depend on.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  if (launch.presetup) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.lpVerb = launch.installVerb ? L"Install" : nullptr;
  info.lpFile = W(file);
  info.lpParameters = launch.parameters ? W(parameters) : nullptr;
  info.nShow = launch.showState;
  if (!ShellExecuteExW(&info)) return false;
  program.started_ = true;
  // hProcess can be null after a success, for instance when a running program takes over the
  // document. That is why the other methods test handle_ as well as started_.
  program.handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  return true;
}

}  // namespace tobrix
