// setup_recorder.cpp - a Setup/Presetup program for the Windows module's tests: records how it was started.
//
// Record mode (the default): setup_recorder.exe [ARGUMENT ...]
//   Appends one block to the record file, then exits. The record file is the value of the
//   environment variable TOBRIX_RECORD when set, else the installer's path (the variable
//   sfxname the module sets) followed by ".record.txt", else "setup_recorder.record.txt"
//   in the current folder. A block is UTF-8 lines KEY=VALUE, values escaped as
//   \\ \n \r \t and \xNN for other control characters:
//     begin=PID                this process's id
//     exe=PATH                 its own full path
//     cmdline=TEXT             the command line as the system gives it
//     arg=TEXT                 one line per argument after the program's name (CommandLineToArgvW)
//     cwd=PATH                 the current folder
//     show=N                   the show state it was started with (SW_* number), or "none"
//     window=visible|hidden|none   with --window=TITLE among the arguments: the state of
//                              the top-level window with that caption (the start dialog)
//     sfxname=, sfxstime=, sfxcmd=, sfxpar=   the module's four variables, each only when set
//     user=SID                 the process's user
//     cwd_security=SDDL        owner and access list of the current folder (empty when unreadable)
//     end=PID
//   Exit code: --exit=N among the arguments, else the number after the last "-" of the
//   program's file name (setup-7.exe exits with 7), else 0.
//   --wait-for=FILE among the arguments: after the block is written, waits (50 ms polls)
//   until FILE exists, so a test can act while the program runs or end it with --kill.
//
// Helper modes (first argument), output on standard output in the same KEY=VALUE form:
//   --read-link LNK   loads the shell link: target=, arguments=, workdir=, description=,
//                     icon=, icon_index=; exit 0, or 1 when it cannot be loaded
//   --folders         the current user's desktop=, programs= and startup= folders
//   --kill PID        ends process PID (TerminateProcess, exit code 1); exit 0 when done
#include <windows.h>
#include <aclapi.h>
#include <objidl.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/wine/escaped_text.h"

namespace {

std::wstring Escape(const std::wstring& s) { return EscapeText(s, false); }

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  return bytes;
}

void Line(std::wstring& out, const wchar_t* key, const std::wstring& value) {
  out += key;
  out += L'=';
  out += Escape(value);
  out += L'\n';
}

std::wstring Variable(const wchar_t* name, bool& set) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  set = n != 0;
  if (!set) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

std::wstring CurrentFolder() {
  wchar_t buf[32768];
  DWORD n = GetCurrentDirectoryW(32768, buf);
  return std::wstring(buf, n < 32768 ? n : 0);
}

std::wstring OwnPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::wstring(buf, n);
}

std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  unsigned char info[256];
  DWORD n = 0;
  std::wstring result;
  LPWSTR text = nullptr;
  if (GetTokenInformation(token, TokenUser, info, sizeof info, &n) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info)->User.Sid, &text)) {
    result = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return result;
}

std::wstring FolderSecurity(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::wstring result;
  LPWSTR text = nullptr;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

void WriteOut(const std::wstring& text) {
  const std::string bytes = Utf8(text);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int ExitCodeFromName(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  const size_t dash = name.rfind(L'-');
  if (dash == std::wstring::npos || dash + 1 >= name.size()) return 0;
  for (size_t i = dash + 1; i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9') return 0;
  }
  return _wtoi(name.c_str() + dash + 1);
}

int Record(int argc, wchar_t** argv) {
  std::wstring block;
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  Line(block, L"begin", pid);
  Line(block, L"exe", OwnPath());
  Line(block, L"cmdline", GetCommandLineW());
  int exitCode = ExitCodeFromName(OwnPath());
  std::wstring waitFor, windowTitle;
  for (int i = 1; i < argc; ++i) {
    Line(block, L"arg", argv[i]);
    if (wcsncmp(argv[i], L"--exit=", 7) == 0) exitCode = _wtoi(argv[i] + 7);
    if (wcsncmp(argv[i], L"--wait-for=", 11) == 0) waitFor = argv[i] + 11;
    if (wcsncmp(argv[i], L"--window=", 9) == 0) windowTitle = argv[i] + 9;
  }
  const std::wstring cwd = CurrentFolder();
  Line(block, L"cwd", cwd);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  Line(block, L"show", (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_wstring(startup.wShowWindow) : L"none");
  for (const wchar_t* name : {L"sfxname", L"sfxstime", L"sfxcmd", L"sfxpar"}) {
    bool set = false;
    std::wstring value = Variable(name, set);
    if (set) Line(block, name, value);
  }
  if (!windowTitle.empty()) {
    HWND window = FindWindowW(nullptr, windowTitle.c_str());
    Line(block, L"window", window == nullptr ? L"none" : IsWindowVisible(window) ? L"visible" : L"hidden");
  }
  Line(block, L"user", UserSid());
  Line(block, L"cwd_security", FolderSecurity(cwd));
  Line(block, L"end", pid);

  bool set = false;
  std::wstring file = Variable(L"TOBRIX_RECORD", set);
  if (!set || file.empty()) {
    std::wstring installer = Variable(L"sfxname", set);
    file = set && !installer.empty() ? installer + L".record.txt" : L"setup_recorder.record.txt";
  }
  // Appends under a lock of the whole file, so two programs recording at once never mix.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 200 && h == INVALID_HANDLE_VALUE; ++attempt) {
    h = CreateFileW(file.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Sleep(10);
  }
  if (h == INVALID_HANDLE_VALUE) return 100;
  const std::string bytes = Utf8(block);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);

  while (!waitFor.empty() && GetFileAttributesW(waitFor.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  return exitCode;
}

int ReadLink(const wchar_t* path) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int result = 1;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(path, STGM_READ))) {
        wchar_t buf[32768];
        std::wstring out;
        buf[0] = 0;
        link->GetPath(buf, 32768, nullptr, SLGP_RAWPATH);
        Line(out, L"target", buf);
        buf[0] = 0;
        link->GetArguments(buf, 32768);
        Line(out, L"arguments", buf);
        buf[0] = 0;
        link->GetWorkingDirectory(buf, 32768);
        Line(out, L"workdir", buf);
        buf[0] = 0;
        link->GetDescription(buf, 32768);
        Line(out, L"description", buf);
        buf[0] = 0;
        int index = -1;
        link->GetIconLocation(buf, 32768, &index);
        Line(out, L"icon", buf);
        Line(out, L"icon_index", std::to_wstring(index));
        WriteOut(out);
        result = 0;
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return result;
}

int Folders() {
  std::wstring out;
  const struct {
    const wchar_t* key;
    int csidl;
  } kFolders[] = {{L"desktop", CSIDL_DESKTOPDIRECTORY}, {L"programs", CSIDL_PROGRAMS}, {L"startup", CSIDL_STARTUP}};
  for (const auto& f : kFolders) {
    wchar_t buf[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, f.csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
    Line(out, f.key, buf);
  }
  WriteOut(out);
  return 0;
}

int Kill(const wchar_t* pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(_wtoi(pid)));
  if (process == nullptr) return 1;
  const BOOL done = TerminateProcess(process, 1);
  CloseHandle(process);
  return done ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 101;
  int code;
  if (argc == 3 && wcscmp(argv[1], L"--read-link") == 0) {
    code = ReadLink(argv[2]);
  } else if (argc == 2 && wcscmp(argv[1], L"--folders") == 0) {
    code = Folders();
  } else if (argc == 3 && wcscmp(argv[1], L"--kill") == 0) {
    code = Kill(argv[2]);
  } else {
    code = Record(argc, argv);
  }
  LocalFree(argv);
  return code;
}
