// elevation_handoff.h - the 29,698-byte block a launching copy hands to its elevated copy:
// its layout, packing it with the password protected for another process, and taking it over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codec/protected_password.h"

namespace tobrix {

class Environment;
struct SfxOptions;

// The block's name in the session's namespace, the same for every copy of the module.
inline constexpr char16_t kHandoffName[] = u"tobrixsfxmappingfile.tmp";

// Layout: offsets in bytes; texts are UTF-16 (little-endian), NUL-terminated, zero-filled.
inline constexpr std::size_t kHandoffSize = 29698;
inline constexpr std::size_t kHandoffAckOffset = 0;        // 0 when written, 1 once taken
inline constexpr std::size_t kHandoffCommandOffset = 2;    // the launching copy's command line
inline constexpr std::size_t kHandoffCommandUnits = 8192;  // 8191 characters and NUL
inline constexpr std::size_t kHandoffStartupOffset = 16386;
inline constexpr std::size_t kHandoffProgramsOffset = 20482;
inline constexpr std::size_t kHandoffDesktopOffset = 24578;
inline constexpr std::size_t kHandoffFolderUnits = 2048;  // 2047 characters and NUL
inline constexpr std::size_t kHandoffPasswordOffset = 28674;
inline constexpr std::size_t kHandoffPasswordBytes = 1024;  // ProtectedPassword::kUnits units

using HandoffBlock = std::span<std::uint8_t, kHandoffSize>;
using ConstHandoffBlock = std::span<const std::uint8_t, kHandoffSize>;

// The launching user's Startup, Programs and desktop folders.
struct HandoffFolders {
  std::u16string startup;
  std::u16string programs;
  std::u16string desktop;
};

// What an elevated copy keeps of a block: the texts, and the password field still
// protected for another process. The field is wiped when the object goes.
struct ElevationHandoff {
  ElevationHandoff() = default;
  ~ElevationHandoff();
  ElevationHandoff(const ElevationHandoff&) = delete;
  ElevationHandoff& operator=(const ElevationHandoff&) = delete;
  ElevationHandoff(ElevationHandoff&& other) noexcept;
  ElevationHandoff& operator=(ElevationHandoff&&) = delete;

  std::u16string commandLine;
  HandoffFolders folders;
  alignas(16) std::array<std::uint8_t, kHandoffPasswordBytes> password{};
};

// Fills block: acknowledgement 0, commandLine published (no -p switch) and cut to 8191
// characters, the folders cut to 2047, and password's text protected with the cross-process
// scope; every other byte zero. The plain copy of the password made on the way is wiped.
// A failing protection goes to sink (which throws); without a sink the field stays zero.
void PackElevationHandoff(std::u16string_view commandLine, const HandoffFolders& folders,
                          ProtectedPassword& password, HandoffBlock block, ProtectionFailureSink* sink,
                          const MemoryProtectionCalls& calls = PlatformMemoryProtection());

// Reads a block someone else wrote. Texts end at their NUL or at the end of their field,
// whatever the block holds. None when the block was acknowledged already: it belonged to
// another elevated copy.
[[nodiscard]] std::optional<ElevationHandoff> UnpackElevationHandoff(ConstHandoffBlock block);

// The elevated copy's take-over: "sfxcmd" and "sfxpar" from the launching copy's command
// line, the password unprotected (cross-process) into options.processPassword, the field and
// every plain copy wiped, the user folders into options. A failing unprotection goes to sink.
void TakeOverElevationHandoff(ElevationHandoff& handoff, SfxOptions& options, Environment& environment,
                              ProtectionFailureSink* sink,
                              const MemoryProtectionCalls& calls = PlatformMemoryProtection());

// The elevated copy's parameters: -el -s2 "-d<destination>" "-sp<setup parameters>", cut to
// 16,943 characters.
[[nodiscard]] std::u16string ElevatedCopyParameters(std::u16string_view destination,
                                                    std::u16string_view setupParameters);

}  // namespace tobrix
