// private_folder_win32.h - the security a private folder is created with: a protected
// access list whose one entry gives the current user full access, inherited below.
#pragma once

#include <windows.h>

namespace tobrix {

class PrivateFolderSecurity {
 public:
  // Builds the descriptor for the process's user; IsReady() tells whether that worked.
  PrivateFolderSecurity() noexcept;
  ~PrivateFolderSecurity();
  PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
  PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

  [[nodiscard]] bool IsReady() const noexcept { return ready_; }
  // For CreateDirectoryW: the descriptor, handle not inheritable. Only when IsReady().
  [[nodiscard]] SECURITY_ATTRIBUTES* Attributes() noexcept { return &attributes_; }
  [[nodiscard]] const SECURITY_DESCRIPTOR& Descriptor() const noexcept { return descriptor_; }

 private:
  BYTE sid_[68] = {};  // the user's SID; 68 bytes hold the largest one
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

}  // namespace tobrix
