// planted_libraries.h - the start-up check against libraries planted beside the module: the
// two name lists, the preload marker and its list, the search over the lists and the warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// Libraries a program like this one loads by name on every system version.
inline constexpr std::array<const char16_t*, 8> kPlantedFirstList = {
    u"version.dll", u"DXGIDebug.dll", u"sfc_os.dll", u"SSPICLI.DLL",
    u"rsaenh.dll",  u"UXTheme.dll",   u"dwmapi.dll", u"cryptbase.dll",
};

// Libraries that matter only where the library search cannot be limited to the system folder.
inline constexpr std::array<const char16_t*, 53> kPlantedSecondList = {
    u"lpk.dll",       u"usp10.dll",      u"clbcatq.dll",   u"comres.dll",      u"ws2_32.dll",
    u"ws2help.dll",   u"psapi.dll",      u"ieframe.dll",   u"ntshrui.dll",     u"atl.dll",
    u"setupapi.dll",  u"apphelp.dll",    u"userenv.dll",   u"netapi32.dll",    u"shdocvw.dll",
    u"crypt32.dll",   u"msasn1.dll",     u"cryptui.dll",   u"wintrust.dll",    u"shell32.dll",
    u"secur32.dll",   u"cabinet.dll",    u"oleaccrc.dll",  u"ntmarta.dll",     u"profapi.dll",
    u"WindowsCodecs.dll", u"srvcli.dll", u"cscapi.dll",    u"slc.dll",         u"imageres.dll",
    u"dnsapi.DLL",    u"iphlpapi.DLL",   u"WINNSI.DLL",    u"netutils.dll",    u"mpr.dll",
    u"devrtl.dll",    u"propsys.dll",    u"mlang.dll",     u"samcli.dll",      u"samlib.dll",
    u"wkscli.dll",    u"dfscli.dll",     u"browcli.dll",   u"rasadhlp.dll",    u"dhcpcsvc6.dll",
    u"dhcpcsvc.dll",  u"XmlLite.dll",    u"linkinfo.dll",  u"cryptsp.dll",     u"RpcRtRemote.dll",
    u"aclui.dll",     u"dsrole.dll",     u"peerdist.dll",
};

// The preload marker: a 16-byte field of the module that reads "xlistpos" and NULs until a
// packaging step writes a NUL-terminated decimal file offset over it.
inline constexpr std::size_t kPreloadMarkerSize = 16;
// The most bytes of the preload list read from the module file.
inline constexpr std::size_t kPreloadListBytes = 32766;
// Capacity (terminator included) of one library name of the list.
inline constexpr std::size_t kPreloadNameCapacity = 260;

// The offset the marker field holds: none while it still begins with "x", and when it does
// not begin with a decimal digit. Digits end at a NUL, another character or the field's end.
[[nodiscard]] std::optional<std::uint64_t> PreloadListOffset(std::span<const char, kPreloadMarkerSize> field) noexcept;

// The library names of a preload list as read from the module file: UTF-16 little-endian,
// an odd last byte dropped, ending at a NUL; names separated by blanks as command-line
// tokens are (quotes group), each cut to 259 characters; empty names are left out.
[[nodiscard]] std::vector<std::u16string> PreloadLibraryNames(std::span<const std::uint8_t> bytes);

// What the search asks the system.
class LibraryProbe {
 public:
  virtual ~LibraryProbe() = default;
  // Loads the library from the system folder and keeps it loaded; true when it loaded.
  virtual bool LoadFromSystemFolder(std::u16string_view name) = 0;
  // True when something of that name exists in the module's folder.
  virtual bool ExistsBesideModule(std::u16string_view name) = 0;
};

// The planted library, or none. osVersion is major * 256 + minor. From 6.0 on, a name of the
// first list that loads from the system folder is safe (it is loaded from there now), except
// DXGIDebug.dll, which is looked for in every case. The second list is searched only when
// nothing was found and the search could not be limited to the system folder.
[[nodiscard]] std::optional<std::u16string> FindPlantedLibrary(unsigned osVersion, bool searchLimitedToSystem,
                                                               LibraryProbe& probe);

// The warning's text for a planted library: format (string 241, or the fixed text of old
// systems) with the library's name, the module's folder and the module's file name.
[[nodiscard]] std::u16string PlantedLibraryWarning(std::u16string_view format, std::u16string_view library,
                                                   std::u16string_view moduleFolder,
                                                   std::u16string_view moduleFileName);
// The text told on systems before 6.0, where there is no message box to show it in yet.
inline constexpr std::u16string_view kOldSystemPlantedWarning =
    u"Please remove %s from %s folder. It is unsecure to run %s until it is done.";

// The Windows module's first step (planted_libraries_win32.cpp): limits the library search,
// preloads the marker's list, and looks for a planted library. When one is found it tells
// the user and returns false; the process then ends with exit code 0.
[[nodiscard]] bool CheckPlantedLibraries();

}  // namespace tobrix
