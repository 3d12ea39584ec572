// script.h - the installation script in the archive comment: its lines, fields and blocks,
// the command table, the eight passes, and the commands' values taken apart as data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

struct SfxOptions;
struct SfxRunState;
class Environment;
class FailureSink;

// Limits (terminator included) of a script line and of a field; a block's buffer.
inline constexpr std::size_t kScriptLineLimit = 4096;
inline constexpr std::size_t kScriptFieldLimit = 4096;
inline constexpr std::size_t kScriptBlockCapacity = 262144;
// Most characters a block collects before a further line ends it.
inline constexpr std::size_t kScriptBlockMaxText = 262139;
inline constexpr std::size_t kScriptFieldCount = 6;

// The passes; the numbers are those the start dialog runs them by.
enum ScriptPass : int {
  PassDialog = 0,
  PassTempFolder = 1,
  PassDelete = 2,
  PassLicense = 3,
  PassSetup = 4,
  PassPresetup = 5,
  PassShortcuts = 6,
  PassPrepare = 7,
};

// The commands in the order the table is searched; kNone for a line that is no command.
enum class ScriptCommand : int {
  kNone = -1,
  kDelete = 0,
  kText,
  kTitle,
  kPath,
  kSilent,
  kOverwrite,
  kSetup,
  kTempMode,
  kLicense,
  kPresetup,
  kShortcut,
  kSavePath,
  kUpdate,
  kSetupCode,
};

// The command whose keyword equals name, whole and ignoring case; kNone otherwise (a name
// with a blank before the "=" therefore matches nothing).
[[nodiscard]] ScriptCommand LookUpScriptCommand(std::u16string_view name);

// One line as ReadScriptLine delivers it.
struct ScriptLine {
  std::u16string name;   // before the first "="; the whole line without one
  std::u16string value;  // after the first "=", %NAME% expanded, at most 4095 characters
  bool hasEquals = false;
  bool truncated = false;  // the physical line was longer; its rest is the next line
};

// Reads the line at pos of script (the end of the view and a NUL both end the text). A
// line feed ends a line; so does a carriage return, which also consumes a line feed right
// after it. At most limit - 1 characters are taken per line (the "=" counts); a longer
// line is cut there with truncated set. When splitValue is set the line is split at its
// first "=" and the value expanded through environment (when not null); otherwise the
// whole line is the name. Returns the position after the line, or none when pos is none
// or at the end of the text.
[[nodiscard]] std::optional<std::size_t> ReadScriptLine(std::u16string_view script,
                                                        std::optional<std::size_t> pos, ScriptLine& line,
                                                        bool splitValue, const Environment* environment,
                                                        std::size_t limit = kScriptLineLimit);

// Reads the comma-separated field at pos of text into field (at most limit - 1
// characters; the rest of a longer field is the next field). Quotes group text that holds
// commas when a closing quote follows; two quotes in a row give one; a field of exactly
// two quotes is empty; blanks after a comma are skipped. Returns the position of the next
// field, the end of the text after the last field, or none (field empty) when pos is
// none or at the end.
[[nodiscard]] std::optional<std::size_t> SplitScriptField(std::u16string_view text,
                                                          std::optional<std::size_t> pos,
                                                          std::u16string& field,
                                                          std::size_t limit = kScriptFieldLimit);

// The six fields of a value; fields beyond the text are empty.
[[nodiscard]] std::array<std::u16string, kScriptFieldCount> SplitScriptFields(std::u16string_view value);

// Reads a block from pos: lines up to the first one that begins with "}" (consumed) or the
// end of the text; leading lines that begin with "{" are skipped; each whole line loses its
// trailing blanks and ends with CR LF, a cut line continues on the next one. A line that
// would take the text past kScriptBlockMaxText characters ends the block and is dropped.
// Advances pos past the block. When the text cannot be allocated, sink (when not null)
// raises the out-of-memory error; without a sink std::bad_alloc propagates.
[[nodiscard]] std::u16string ReadScriptBlock(std::u16string_view script, std::optional<std::size_t>& pos,
                                             FailureSink* sink = nullptr);

// Show states of a setup program (the platform's SW_* numbers).
enum ShowState : int {
  kShowHide = 0,
  kShowNormal = 1,
  kShowMaximized = 3,
  kShowMinimized = 6,
};

// A "Setup" or "Presetup" value taken apart: an optional "<HIDE,MAX,MIN>" prefix sets the
// show state (the last known item wins); the command is what follows the ">".
struct SetupCommandText {
  int showState = kShowNormal;
  std::u16string command;
};
[[nodiscard]] SetupCommandText ParseSetupCommand(std::u16string_view value);

// The "TempMode" question and caption: "question@caption" when the value holds no comma,
// else the first two fields. In the question "\n" is a line break and "\\" a backslash;
// the question is cut to 2047 characters, the caption to 511.
struct TempModeQuestion {
  std::u16string question;
  std::u16string caption;
};
[[nodiscard]] TempModeQuestion ParseTempModeQuestion(std::u16string_view value);

// The default destination a "Path" value gives: ".\x" is x, a value beginning with "\" or
// with a drive is taken as it is, anything else goes below programFiles (when known and
// not empty). None when the command is to be ignored: a value of 2048 characters or more,
// ".\" alone, or a folder that would not fit in 2047 characters. One closing double
// quote is removed at the end.
[[nodiscard]] std::optional<std::u16string> ResolveDefaultPath(std::u16string_view value,
                                                               const std::optional<std::u16string>& programFiles);

// The "SetupCode" number: an optional "-", then digits up to the first other character
// (none give 0); wraps at 32 bits.
[[nodiscard]] std::int32_t ParseSetupCode(std::u16string_view value) noexcept;

// The six fields of a "Shortcut" line.
struct ShortcutFields {
  std::u16string kind;         // F0: "P" Programs, "T" Startup, else desktop
  std::u16string target;       // F1: target, possibly followed by arguments
  std::u16string subFolder;    // F2
  std::u16string description;  // F3
  std::u16string linkName;     // F4: empty = the target's file name
  std::u16string icon;         // F5
};
[[nodiscard]] ShortcutFields ShortcutFieldsOf(std::u16string_view value);

enum class ShortcutFolder { kDesktop, kPrograms, kStartup };
[[nodiscard]] ShortcutFolder ShortcutFolderOf(std::u16string_view kind) noexcept;

// What is at a path, as the front end's file probe answers.
enum class PathKind { kMissing, kFile, kFolder };
using PathProbe = std::function<PathKind(std::u16string_view path)>;

// F1 split into target and arguments: a leading double quote encloses the target; else,
// when no file named F1 exists, the last blank or "/" after which the text before names
// an existing file (not a folder) splits it. Target at most 2047, arguments at most 1023
// characters.
struct ShortcutTarget {
  std::u16string target;
  std::u16string arguments;
};
[[nodiscard]] ShortcutTarget SplitShortcutTarget(std::u16string_view field, const PathProbe& probe);

// The link's folder: specialFolder with a "\" and, when given, subFolder and a "\".
[[nodiscard]] std::u16string ShortcutLinkFolder(std::u16string_view specialFolder, std::u16string_view subFolder);
// The link's path: linkFolder, the file-name part of F4 (of F1 when F4 is empty), and
// ".lnk" unless that name already ends in it (ignoring case).
[[nodiscard]] std::u16string ShortcutLinkPath(std::u16string_view linkFolder, const ShortcutFields& fields);
// The working folder of a target given by its full path: its folder part, a drive's
// root keeping its "\".
[[nodiscard]] std::u16string ShortcutWorkingFolder(std::u16string_view targetFullPath);

// A "Delete" value made into the search pattern inside currentFolder; stopAtFolders is set
// when currentFolder is a drive or share root and the value holds a wildcard, so that a
// matching folder ends the line's handling instead of being removed. The value is made
// safe as an entry name is (name): relative, never above currentFolder; a value with
// nothing left, or ending in a parent-folder group, gives an empty pattern (no deletion).
struct DeletePlan {
  std::u16string pattern;
  std::u16string name;
  bool stopAtFolders = false;
};
[[nodiscard]] DeletePlan PlanDelete(std::u16string_view currentFolder, std::u16string_view value);
// True when folder is a root: shorter than 4 characters or not longer than its root.
[[nodiscard]] bool IsRootFolder(std::u16string_view folder);
// "<path>.<number>.tmp", the name a file in use is moved to before it is deleted later.
[[nodiscard]] std::u16string DeleteFallbackName(std::u16string_view path, unsigned number);

// The registry value name of a default destination: "/", ":" and "\" become "%", cut
// to 2047 characters.
[[nodiscard]] std::u16string SavedPathValueName(std::u16string_view folder);

// What creating a temporary folder gave.
enum class TempFolderResult { kCreated, kExists, kFailed };

// What a pass would do outside the options: the start dialog's controls, the registry,
// the file system, questions and programs. The front end implements it; every default
// does nothing (and reports nothing found), so a fake overrides what it observes.
class ScriptActions {
 public:
  virtual ~ScriptActions() = default;
  // "Title": the start dialog's caption.
  virtual void SetTitle(std::u16string_view title);
  // "Path", "TempMode": the destination box's text, and an item of its drop-down list.
  virtual void SetDestinationText(std::u16string_view folder);
  virtual void AddDestinationItem(std::u16string_view folder);
  // The registry's Program Files folder; none when it cannot be read.
  virtual std::optional<std::u16string> ProgramFilesFolder();
  // The folder saved for a default destination; none when there is none.
  virtual std::optional<std::u16string> ReadSavedPath(std::u16string_view defaultFolder);
  // The system's temporary folder (any form; a "\" is added when missing).
  virtual std::u16string TempPath();
  // "TempMode": makes path a new folder only the current user may use. kExists when
  // something of that name is there already: it is skipped, never used.
  virtual TempFolderResult CreateTempFolder(std::u16string_view path);
  // Removes the still empty temporary folder of a run that will not use it.
  virtual void DiscardTempFolder(std::u16string_view path);
  // A Yes/No question over the start dialog; true for Yes.
  virtual bool AskYesNo(std::u16string_view question, std::u16string_view caption);
  // Ends the start dialog with this result (it closes when the pass returns).
  virtual void EndDialog(int result);
  // "Setup" (in PassSetup) and "Presetup" (in PassPresetup).
  virtual void RunSetupCommand(std::u16string_view command, int showState, bool presetup);
  // "Delete" (in PassDelete): the value, files or folders inside the current folder.
  virtual void DeleteFiles(std::u16string_view value);
  // "Shortcut" (in PassShortcuts).
  virtual void MakeShortcut(const ShortcutFields& fields);
};

// What a pass works on. The references outlive the pass.
struct ScriptContext {
  SfxOptions& options;
  SfxRunState& runState;
  const Environment& environment;
  ScriptActions& actions;
  FailureSink* failureSink = nullptr;  // out of memory for a block
};

// Runs one pass over script from its first line: every command that acts in pass changes
// context.options or calls context.actions; a block is consumed only in its command's
// pass. None (no comment) does nothing.
void RunScriptPass(ScriptContext& context, std::optional<std::u16string_view> script, ScriptPass pass);
// The same over context.options.scriptText.
void RunScriptPass(ScriptContext& context, ScriptPass pass);

}  // namespace tobrix
