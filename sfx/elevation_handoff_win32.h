// elevation_handoff_win32.h - the hand-off block as a named file mapping, and both ends of the
// hand-off: starting the elevated copy, and the copy's take-over at start-up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "sfx/elevation_handoff.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {

class Environment;
class ProtectionFailureSink;
struct SfxOptions;

// The named block mapped into this process; unmapped and closed with the object.
class HandoffMapping {
 public:
  HandoffMapping() noexcept = default;

  // Creates the block (paging-file backed, PAGE_READWRITE | SEC_COMMIT) with an access list
  // that admits the current user only. Empty when it cannot be created, and also when a
  // block of that name exists already: someone else made that one, and nothing of this run
  // may be written into it.
  [[nodiscard]] static HandoffMapping Create() noexcept;
  // Opens the block with FILE_MAP_ALL_ACCESS. Empty when there is none, and when its owner
  // is neither this process's user nor its default owner: another user made it.
  [[nodiscard]] static HandoffMapping Open() noexcept;

  [[nodiscard]] explicit operator bool() const noexcept { return static_cast<bool>(view_); }
  [[nodiscard]] HandoffBlock Bytes() const noexcept;
  // The acknowledgement byte, read afresh each time: the other copy sets it.
  [[nodiscard]] std::uint8_t Acknowledgement() const noexcept;
  void SetAcknowledgement() noexcept;

 private:
  UniqueKernelHandle mapping_;
  UniqueMappedView view_;
};

// Starts this module elevated ("runas", owner window owner, working folder startFolder) to
// continue the run in destination, handing it the block: the published command line, the
// user's folders (which become this process's too) and the password. Waits until the copy
// is ready for input (at most 10 s) and, when the block was created, until the copy has
// taken it (at most 100 looks 100 ms apart). True when the copy was started; its process
// handle (when the shell gave one) goes to process. Plain copies are wiped either way.
bool StartElevatedModule(HWND owner, SfxOptions& options, std::u16string_view destination,
                         ProtectionFailureSink* sink, UniqueKernelHandle& process);

// The elevated copy's start-up: takes the launching copy's block when there is one it may
// take, acknowledges it and wipes its password field. False when there was none: the copy
// then runs without "sfxcmd", "sfxpar", password and user folders.
bool TakeOverLaunchingCopy(SfxOptions& options, Environment& environment, ProtectionFailureSink* sink);

// Removes "sfxcmd" and "sfxpar" from the process environment: a copy started by a plain
// process start (not an elevation) inherits the launching copy's values.
void ForgetInheritedCommandEnvironment() noexcept;

// Waits until process has ended, processing this thread's window messages meanwhile.
void WaitForElevatedCopy(HANDLE process) noexcept;

}  // namespace tobrix
