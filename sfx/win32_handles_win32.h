// win32_handles_win32.h - one RAII holder per kind of Windows handle the front end owns:
// windows, GDI objects, icons, modules, kernel handles, mapped views, COM pointers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace tobrix {

// A handle with one way to release it; moves, never copies.
template <typename Handle, typename Release, Handle kNone = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  // Ownership ends here: a handle still held is released exactly once, and a holder that was moved
  // from or emptied by release() does nothing.
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // The argument empties other before Reset runs, so the handle has one owner at every moment;
    // the handle held until now is then released.
    if (this != &other) Reset(std::exchange(other.handle_, kNone));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] Handle get() const noexcept { return handle_; }
  // Only kNone counts as empty, and the aliases below leave it null, so INVALID_HANDLE_VALUE would
  // count as a held handle; convert it to null before storing it.
  [[nodiscard]] explicit operator bool() const noexcept { return handle_ != kNone; }
  // Gives the handle up without releasing it; the caller must release it from then on.
  Handle release() noexcept { return std::exchange(handle_, kNone); }
  void Reset(Handle handle = kNone) noexcept {
    // The old handle goes first and the new one is stored unchecked, so never pass the handle
    // already held: it would be released and kept.
    if (handle_ != kNone) Release{}(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = kNone;
};

// Windows lets only the thread that created a window destroy it, so the holder must end on that
// thread.
struct DestroyWindowRelease { void operator()(HWND h) const noexcept { DestroyWindow(h); } };
struct DeleteObjectRelease { void operator()(HGDIOBJ h) const noexcept { DeleteObject(h); } };
struct DestroyIconRelease { void operator()(HICON h) const noexcept { DestroyIcon(h); } };
struct FreeLibraryRelease { void operator()(HMODULE h) const noexcept { FreeLibrary(h); } };
struct CloseHandleRelease { void operator()(HANDLE h) const noexcept { CloseHandle(h); } };
struct UnmapViewRelease { void operator()(void* view) const noexcept { UnmapViewOfFile(view); } };
struct RegCloseKeyRelease { void operator()(HKEY h) const noexcept { RegCloseKey(h); } };

using UniqueWindow = UniqueHandle<HWND, DestroyWindowRelease>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, DeleteObjectRelease>;
using UniqueIcon = UniqueHandle<HICON, DestroyIconRelease>;
using UniqueModule = UniqueHandle<HMODULE, FreeLibraryRelease>;
using UniqueKernelHandle = UniqueHandle<HANDLE, CloseHandleRelease>;
using UniqueMappedView = UniqueHandle<void*, UnmapViewRelease>;
using UniqueRegistryKey = UniqueHandle<HKEY, RegCloseKeyRelease>;

// A COM interface pointer that releases its reference.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    // Needed here: on a self-move, Reset would drop the reference and the pointer would be lost.
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  [[nodiscard]] Interface* get() const noexcept { return p_; }
  Interface* operator->() const noexcept { return p_; }
  [[nodiscard]] explicit operator bool() const noexcept { return p_ != nullptr; }
  // The address to receive a new pointer; releases the old one first.
  Interface** put() noexcept {
    // The callee overwrites the pointer without looking at it, so a reference still held would
    // leak.
    Reset();
    return &p_;
  }
  // For calls that return an interface through void**, such as QueryInterface; like put(), it
  // drops the current reference even if the call then fails.
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  void Reset() noexcept {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  Interface* p_ = nullptr;
};

}  // namespace tobrix
