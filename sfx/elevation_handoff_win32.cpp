// elevation_handoff_win32.cpp - the named block between a copy and its elevated copy,
// ShellExecuteExW "runas" of the module, the acknowledgement wait, and the copy's take-over.
#include "sfx/elevation_handoff_win32.h"

#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "codec/wipe_memory.h"
#include "sfx/settings.h"
#include "sfx/win32_text_win32.h"

namespace tobrix {
namespace {

constexpr DWORD kIdleWaitMs = 10000;
constexpr int kAckLooks = 100;
constexpr DWORD kAckIntervalMs = 100;

// A token's user or default owner SID, copied out of the query buffer.
struct TokenSids {
  alignas(8) unsigned char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
  alignas(8) unsigned char owner[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_OWNER)] = {};
  [[nodiscard]] PSID User() const noexcept { return reinterpret_cast<const TOKEN_USER*>(user)->User.Sid; }
  [[nodiscard]] PSID Owner() const noexcept { return reinterpret_cast<const TOKEN_OWNER*>(owner)->Owner; }
};

bool ReadTokenSids(TokenSids& sids) noexcept {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  UniqueKernelHandle token(raw);
  DWORD n = 0;
  return GetTokenInformation(token.get(), TokenUser, sids.user, sizeof sids.user, &n) &&
         GetTokenInformation(token.get(), TokenOwner, sids.owner, sizeof sids.owner, &n);
}

// A block made by this user: under elevation the copy's token keeps the launching user's
// SID, while a block made from an elevated token is owned by that token's default owner.
bool OwnedByThisUser(HANDLE mapping) noexcept {
  TokenSids sids;
  if (!ReadTokenSids(sids)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(mapping, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool ours = owner != nullptr && (EqualSid(owner, sids.User()) || EqualSid(owner, sids.Owner()));
  LocalFree(descriptor);
  return ours;
}

std::u16string UserFolder(int csidl) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &list)) || list == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(list, path) != FALSE;
  CoTaskMemFree(list);
  return ok ? std::u16string(U(path)) : std::u16string();
}

void WipeText(std::u16string& text) noexcept { WipeMemory(text.data(), text.size() * sizeof(char16_t)); }

// Copies the launching copy's block once, acknowledges it and wipes its password field; none
// when there is no block this copy may take. Unmapped and closed on return.
std::optional<ElevationHandoff> TakeLaunchingCopyBlock() {
  HandoffMapping block = HandoffMapping::Open();
  if (!block) return std::nullopt;
  auto area = std::make_unique<std::uint8_t[]>(kHandoffSize);
  std::memcpy(area.get(), block.Bytes().data(), kHandoffSize);
  std::optional<ElevationHandoff> handoff = UnpackElevationHandoff(ConstHandoffBlock(area.get(), kHandoffSize));
  WipeMemory(area.get(), kHandoffSize);
  if (!handoff) return std::nullopt;
  block.SetAcknowledgement();
  // The launching copy never reads the field back; it need not outlive this copy's read.
  WipeMemory(block.Bytes().data() + kHandoffPasswordOffset, kHandoffPasswordBytes);
  return handoff;
}

}  // namespace

HandoffMapping HandoffMapping::Create() noexcept {
  HandoffMapping block;
  TokenSids sids;
  if (!ReadTokenSids(sids)) return block;
  alignas(8) unsigned char aclBuffer[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
  auto* acl = reinterpret_cast<PACL>(aclBuffer);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, SECTION_ALL_ACCESS, sids.User()) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
    return block;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  HANDLE raw = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE | SEC_COMMIT, 0,
                                  static_cast<DWORD>(kHandoffSize), W(kHandoffName));
  // An existing block comes back as a handle with ERROR_ALREADY_EXISTS; one we may not
  // open fails with ERROR_ACCESS_DENIED. Either way it is not ours.
  const bool existed = raw != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  UniqueKernelHandle mapping(raw);
  if (!mapping || existed) return block;
  void* view = MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, kHandoffSize);
  if (view == nullptr) return block;
  block.mapping_ = std::move(mapping);
  block.view_.Reset(view);
  return block;
}

HandoffMapping HandoffMapping::Open() noexcept {
  HandoffMapping block;
  UniqueKernelHandle mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, W(kHandoffName)));
  if (!mapping || !OwnedByThisUser(mapping.get())) return block;
  void* view = MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kHandoffSize);
  if (view == nullptr) return block;
  block.mapping_ = std::move(mapping);
  block.view_.Reset(view);
  return block;
}

HandoffBlock HandoffMapping::Bytes() const noexcept {
  return HandoffBlock(static_cast<std::uint8_t*>(view_.get()), kHandoffSize);
}

std::uint8_t HandoffMapping::Acknowledgement() const noexcept {
  return static_cast<const volatile std::uint8_t*>(view_.get())[kHandoffAckOffset];
}

void HandoffMapping::SetAcknowledgement() noexcept {
  static_cast<volatile std::uint8_t*>(view_.get())[kHandoffAckOffset] = 1;
}

bool StartElevatedModule(HWND owner, SfxOptions& options, std::u16string_view destination,
                         ProtectionFailureSink* sink, UniqueKernelHandle& process) {
  std::u16string parameters = ElevatedCopyParameters(destination, options.setupParameters);
  HandoffMapping block = HandoffMapping::Create();
  if (block) {
    HandoffFolders folders{UserFolder(CSIDL_STARTUP), UserFolder(CSIDL_PROGRAMS), UserFolder(CSIDL_DESKTOPDIRECTORY)};
    options.userStartupFolder = folders.startup;
    options.userProgramsFolder = folders.programs;
    options.userDesktopFolder = folders.desktop;
    auto area = std::make_unique<std::uint8_t[]>(kHandoffSize);
    PackElevationHandoff(U(GetCommandLineW()), folders, options.processPassword, HandoffBlock(area.get(), kHandoffSize),
                         sink);
    std::memcpy(block.Bytes().data(), area.get(), kHandoffSize);
    WipeMemory(area.get(), kHandoffSize);
  }

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = owner;
  info.lpVerb = L"runas";
  info.lpFile = W(options.modulePath);
  info.lpParameters = W(parameters);
  info.lpDirectory = options.startFolder.empty() ? nullptr : W(options.startFolder);
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) != FALSE;
  WipeText(parameters);
  if (!started) return false;

  process.Reset(info.hProcess);
  if (process) WaitForInputIdle(process.get(), kIdleWaitMs);
  if (block) {
    for (int look = 0; look < kAckLooks && block.Acknowledgement() == 0; ++look) Sleep(kAckIntervalMs);
  }
  return true;
}

bool TakeOverLaunchingCopy(SfxOptions& options, Environment& environment, ProtectionFailureSink* sink) {
  std::optional<ElevationHandoff> handoff = TakeLaunchingCopyBlock();
  if (!handoff) return false;
  TakeOverElevationHandoff(*handoff, options, environment, sink);
  return true;
}

void ForgetInheritedCommandEnvironment() noexcept {
  SetEnvironmentVariableW(L"sfxcmd", nullptr);
  SetEnvironmentVariableW(L"sfxpar", nullptr);
}

void WaitForElevatedCopy(HANDLE process) noexcept {
  while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;  // the copy is waited for all the same
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace tobrix
