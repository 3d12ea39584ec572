// private_folder_win32.cpp - the private folder's security descriptor (see
// private_folder_win32.h).
#include "sfx/private_folder_win32.h"

#include <aclapi.h>

namespace tobrix {
namespace {

// The process's user SID copied into sid (at most 68 bytes).
bool CopyUserSid(BYTE (&sid)[68]) noexcept {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return false;
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  bool copied = false;
  if (needed != 0) {
    void* info = LocalAlloc(LMEM_FIXED, needed);
    if (info != nullptr && GetTokenInformation(token, TokenUser, info, needed, &needed)) {
      PSID user = static_cast<TOKEN_USER*>(info)->User.Sid;
      copied = GetLengthSid(user) <= sizeof sid && CopySid(sizeof sid, sid, user);
    }
    if (info != nullptr) LocalFree(info);
  }
  CloseHandle(token);
  return copied;
}

}  // namespace

PrivateFolderSecurity::PrivateFolderSecurity() noexcept {
  if (!CopyUserSid(sid_)) return;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = 0x11060000;  // GENERIC_ALL, ACCESS_SYSTEM_SECURITY, WRITE_DAC, READ_CONTROL
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid_);
  if (SetEntriesInAclW(1, &access, nullptr, &acl_) != ERROR_SUCCESS) {
    acl_ = nullptr;
    return;
  }
  // Protected: the entries the temporary folder's parent passes on to new folders (the
  // administrators', the system's) are not merged in, so the user's entry is the only one.
  ready_ = InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_, FALSE) &&
           SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, &descriptor_, FALSE};
}

PrivateFolderSecurity::~PrivateFolderSecurity() {
  if (acl_ != nullptr) LocalFree(acl_);
}

}  // namespace tobrix
