// elevation_handoff.cpp - packs and reads the block an elevated copy takes over, and applies
// it to the copy's options and environment.
#include "sfx/elevation_handoff.h"

#include <cstring>

#include "codec/wipe_memory.h"
#include "sfx/command_line.h"
#include "sfx/environment.h"
#include "sfx/settings.h"
#include "support/format.h"

namespace tobrix {
namespace {

// Carries the launching copy's command line, user folders and password across a process boundary
// as fixed-size fields of little-endian byte pairs. PackElevationHandoff fills the whole block,
// UnpackElevationHandoff turns a copy of it into an ElevationHandoff, and TakeOverElevationHandoff
// applies that to options and environment. The password stays protected from packing until the
// take-over, which decodes it in place, so both ends must agree on scope, size and byte order.
static_assert(kHandoffCommandOffset + 2 * kHandoffCommandUnits == kHandoffStartupOffset);
// Each field must begin where the one before it ends: 16386 + 2 * 2048 = 20482. Changing one size
// or offset alone stops the build here.
static_assert(kHandoffStartupOffset + 2 * kHandoffFolderUnits == kHandoffProgramsOffset);
static_assert(kHandoffProgramsOffset + 2 * kHandoffFolderUnits == kHandoffDesktopOffset);
static_assert(kHandoffDesktopOffset + 2 * kHandoffFolderUnits == kHandoffPasswordOffset);
static_assert(kHandoffPasswordOffset + kHandoffPasswordBytes == kHandoffSize);
static_assert(kHandoffPasswordBytes == ProtectedPassword::kUnits * sizeof(char16_t));

constexpr std::size_t kParameterCapacity = 16944;

// Writes text cut to units - 1 characters and its NUL; the rest of the field is already zero.
void PutText(HandoffBlock block, std::size_t offset, std::size_t units, std::u16string_view text) {
  // The last unit is left for the NUL: a 9000-character command line in 8192 units gives n = 8191.
  // units must be at least 1, or units - 1 wraps.
  const std::size_t n = text.size() < units - 1 ? text.size() : units - 1;
  for (std::size_t i = 0; i < n; ++i) {
    // Low byte first, whatever the machine's byte order: 0x20AC is stored as AC 20, and GetText
    // rebuilds it as 0xAC | 0x20 << 8.
    block[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    block[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

std::u16string GetText(ConstHandoffBlock block, std::size_t offset, std::size_t units) {
  std::u16string text;
  // The bound matters because another process wrote the block: a folder field without a NUL yields
  // 2048 units and the read stops there.
  for (std::size_t i = 0; i < units; ++i) {
    const auto c = static_cast<char16_t>(block[offset + 2 * i] | (block[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

// Covers the paths on which the take-over, which wipes the field itself, never ran.
ElevationHandoff::~ElevationHandoff() { WipeMemory(password.data(), password.size()); }

// Moving a std::array copies its bytes, so the source would keep a second password field if it
// were not wiped here.
ElevationHandoff::ElevationHandoff(ElevationHandoff&& other) noexcept
    : commandLine(std::move(other.commandLine)), folders(std::move(other.folders)), password(other.password) {
  WipeMemory(other.password.data(), other.password.size());
}

void PackElevationHandoff(std::u16string_view commandLine, const HandoffFolders& folders,
                          ProtectedPassword& password, HandoffBlock block, ProtectionFailureSink* sink,
                          const MemoryProtectionCalls& calls) {
  // This zeroing supplies the acknowledgement byte, the NUL after every text and the password
  // field's value should protection fail.
  std::memset(block.data(), 0, block.size());
  PutText(block, kHandoffCommandOffset, kHandoffCommandUnits, PublishedCommandLine(commandLine));
  PutText(block, kHandoffStartupOffset, kHandoffFolderUnits, folders.startup);
  PutText(block, kHandoffProgramsOffset, kHandoffFolderUnits, folders.programs);
  PutText(block, kHandoffDesktopOffset, kHandoffFolderUnits, folders.desktop);

  // The field is protected in a buffer of its own: the protection works in place on whole
  // 16-byte blocks, and the block's field does not sit on such a boundary.
  alignas(16) char16_t plain[ProtectedPassword::kUnits];
  password.Get(plain);
  alignas(16) std::uint8_t field[kHandoffPasswordBytes];
  for (std::size_t i = 0; i < ProtectedPassword::kUnits; ++i) {
    field[2 * i] = static_cast<std::uint8_t>(plain[i] & 0xFF);
    field[2 * i + 1] = static_cast<std::uint8_t>(plain[i] >> 8);
  }
  WipeMemory(plain, sizeof plain);
  // Protected even when empty: the copy unprotects whatever it finds, and only protected
  // zeros come back as the empty password.
  if (ProtectMemory(field, sizeof field, ProtectDirection::kProtect, ProtectScope::kCrossProcess, sink, calls)) {
    // Copied only after success, so the unprotected bytes in field never reach the block.
    std::memcpy(block.data() + kHandoffPasswordOffset, field, sizeof field);
  }
  WipeMemory(field, sizeof field);
}

std::optional<ElevationHandoff> UnpackElevationHandoff(ConstHandoffBlock block) {
  if (block[kHandoffAckOffset] != 0) return std::nullopt;
  ElevationHandoff handoff;
  handoff.commandLine = GetText(block, kHandoffCommandOffset, kHandoffCommandUnits);
  handoff.folders.startup = GetText(block, kHandoffStartupOffset, kHandoffFolderUnits);
  handoff.folders.programs = GetText(block, kHandoffProgramsOffset, kHandoffFolderUnits);
  handoff.folders.desktop = GetText(block, kHandoffDesktopOffset, kHandoffFolderUnits);
  // Taken over still protected; the array's 16-byte alignment lets it be unprotected in place
  // later.
  std::memcpy(handoff.password.data(), block.data() + kHandoffPasswordOffset, kHandoffPasswordBytes);
  return handoff;
}

// Uses handoff up: the password field is decoded in place and then zeroed, so a second call with
// the same object could not recover the password.
void TakeOverElevationHandoff(ElevationHandoff& handoff, SfxOptions& options, Environment& environment,
                              ProtectionFailureSink* sink, const MemoryProtectionCalls& calls) {
  SetCommandEnvironment(handoff.commandLine, environment);
  AssignCut(options.userStartupFolder, handoff.folders.startup, kFolderCapacity);
  AssignCut(options.userProgramsFolder, handoff.folders.programs, kFolderCapacity);
  AssignCut(options.userDesktopFolder, handoff.folders.desktop, kFolderCapacity);

  std::uint8_t* field = handoff.password.data();
  const bool plainNow =
      ProtectMemory(field, kHandoffPasswordBytes, ProtectDirection::kUnprotect, ProtectScope::kCrossProcess, sink, calls);
  alignas(16) char16_t plain[ProtectedPassword::kUnits];
  for (std::size_t i = 0; i < ProtectedPassword::kUnits; ++i) {
    // After a failed unprotection that did not throw, the bytes are meaningless, so zeros are used
    // and the password becomes empty.
    plain[i] = plainNow ? static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8)) : u'\0';
  }
  WipeMemory(field, kHandoffPasswordBytes);
  // Guarantees a terminator at unit 511 even when the received field holds none.
  plain[ProtectedPassword::kUnits - 1] = 0;
  options.processPassword.Set(plain);
  WipeMemory(plain, sizeof plain);
}

std::u16string ElevatedCopyParameters(std::u16string_view destination, std::u16string_view setupParameters) {
  // Each quoted pair encloses switch and value together, so spaces in a folder do not split the
  // argument.
  return FormatTextCut(kParameterCapacity, u"-el -s2 \"-d%s\" \"-sp%s\"", {destination, setupParameters});
}

}  // namespace tobrix
