// localized_strings.h - every user-visible text by number (language block first, the
// module's string table second), and the localisation of dialogs: texts, caption, SIZE scale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "lang/language_block.h"

namespace tobrix {

// One row of LanguageKeyTable: the full key as the language block spells it and, for "s:"
// keys the string number, for dialog keys the control number, 0 for SIZE and CAPTION.
struct LanguageKey {
  std::string_view key;
  int number;
};

// The 100 localisable keys in their fixed order (60 strings, then 40 dialog rows).
[[nodiscard]] std::span<const LanguageKey> LanguageKeyTable() noexcept;

// The "s:" row with this string number, or null.
[[nodiscard]] const LanguageKey* FindStringKey(int number) noexcept;

// The module's own string table: the English texts that a language block may replace.
class ModuleStringTable {
 public:
  virtual ~ModuleStringTable() = default;
  // Copies string number into buffer (cut to capacity - 1, terminated); false and an
  // empty buffer when the table has no such string.
  virtual bool LoadModuleString(int number, char16_t* buffer, std::size_t capacity) const = 0;
};

// The portable string table, straight from resources/english_strings.
class EnglishModuleStrings final : public ModuleStringTable {
 public:
  bool LoadModuleString(int number, char16_t* buffer, std::size_t capacity) const override;
};

// The string table of the running module: LoadStringW on Windows, the English table
// elsewhere (localized_strings_win32.cpp / _posix.cpp).
[[nodiscard]] std::unique_ptr<ModuleStringTable> MakeModuleStringTable();

// The language-block text of string number: false when the store is empty, the key table
// has no "s:" row with that number or the block has no entry with its key.
[[nodiscard]] bool FindLanguageString(const LanguageText& store, int number, char16_t* buffer,
                                      std::size_t capacity);

// Empties buffer, then the language-block text, else the module string; returns buffer.
// A number known to neither leaves the buffer empty.
char16_t* GetLocalString(const LanguageText& store, const ModuleStringTable& table, int number,
                         char16_t* buffer, std::size_t capacity);

// Hands out localised texts in eight rotating slots of 1,024 units: a text stays valid
// until eight further calls have been made.
class LocalStrings {
 public:
  static constexpr std::size_t kSlotCount = 8;
  static constexpr std::size_t kSlotSize = 1024;

  LocalStrings(const LanguageText& store, const ModuleStringTable& table) noexcept
      : store_(store), table_(table) {}

  // Advances the slot counter (1, 2, ..., 7, 0, ...), fills that slot and returns it.
  const char16_t* LocalString(int number);
  [[nodiscard]] bool FindLanguageString(int number, char16_t* buffer, std::size_t capacity) const {
    return tobrix::FindLanguageString(store_, number, buffer, capacity);
  }
  char16_t* GetLocalString(int number, char16_t* buffer, std::size_t capacity) const {
    return tobrix::GetLocalString(store_, table_, number, buffer, capacity);
  }
  [[nodiscard]] const LanguageText& store() const noexcept { return store_; }

 private:
  const LanguageText& store_;
  const ModuleStringTable& table_;
  std::array<std::array<char16_t, kSlotSize>, kSlotCount> slots_{};
  std::size_t slotCounter_ = 0;
};

// A rectangle in pixels; right and bottom are exclusive, as the platform gives them.
struct DialogRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// A child window of a dialog; 0 is none.
using DialogChild = std::uintptr_t;

// The style bit that asks for a dialog centred on its owner.
inline constexpr std::uint32_t kDialogCentreStyle = 0x0800;

// What dialog localisation needs from a dialog window. The Windows binding wraps an HWND;
// tests use a fake.
class LocalizableDialog {
 public:
  virtual ~LocalizableDialog() = default;
  virtual void SetItemText(int controlId, std::u16string_view text) = 0;
  virtual void SetCaption(std::u16string_view text) = 0;
  // Outer rectangle in screen coordinates.
  virtual DialogRect GetWindowRect() = 0;
  // Client rectangle; left and top are 0.
  virtual DialogRect GetClientRect() = 0;
  virtual std::uint32_t GetStyle() = 0;
  // Resizes the dialog to width x height, keeping the Z order; moves it to x, y only when
  // move is true.
  virtual void SetDialogPos(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            bool move) = 0;
  virtual DialogChild FirstChild() = 0;
  // The next sibling in the window list, 0 at its end.
  virtual DialogChild NextSibling(DialogChild child) = 0;
  // The child's outer rectangle in screen coordinates.
  virtual DialogRect GetChildRect(DialogChild child) = 0;
  // Moves and resizes a child, in the dialog's client coordinates, keeping the Z order.
  virtual void SetChildPos(DialogChild child, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height) = 0;
  // The system's dialog-frame height.
  virtual std::int32_t DialogFrameHeight() = 0;
  // Adds the right-to-left layout extended style to the dialog.
  virtual void AddRightToLeftLayout() = 0;
};

// Mirrors the dialog when the store asks for a right-to-left interface; otherwise nothing.
void ApplyDialogDirection(const LanguageText& store, LocalizableDialog& dialog);

// A SIZE scale: valid when the text holds "*", both numbers are above 0 and they are not
// both 100.
struct DialogScale {
  std::int32_t sx = 100;
  std::int32_t sy = 100;
  bool valid = false;
};
[[nodiscard]] DialogScale ParseDialogScale(std::u16string_view text) noexcept;

// Replaces the control texts, applies the SIZE scale and replaces the caption of the dialog
// whose resource name is name, in that order, then scales its children.
void LocalizeDialog(const LanguageText& store, LocalizableDialog& dialog, std::u16string_view name);

}  // namespace tobrix
