// script.cpp - reading the script (lines, fields, blocks), the command table and the passes.
#include "sfx/script.h"

#include <new>

#include "sfx/environment.h"
#include "sfx/settings.h"
#include "support/failure_sink.h"
#include "support/format.h"
#include "support/wildcard.h"

namespace tobrix {
namespace {

// Interprets the installation script one pass at a time, starting again from the first line in
// each pass. RunScriptPass takes lines from ReadScriptLine, finds the command in the keyword
// table, and then changes the options or calls ScriptActions. The position in the text is an
// optional offset handed from one reader to the next; none means the text has ended and stops the
// loops. ReadScriptBlock advances that same position, so the main loop resumes after a block it
// has read. Many commands act in one pass only, while Silent, Overwrite, Update and SetupCode are
// applied again in every pass. The parsing helpers work on their arguments alone and know nothing
// of the passes.
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';

// The script ends at its first NUL as well as at the end of the view.
std::u16string_view UpToNul(std::u16string_view text) noexcept {
  const std::size_t nul = text.find(u'\0');
  return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// Independent of the locale: only a to z move, by the 32 that separates the ASCII cases, so "f"
// (102) becomes "F" (70).
char16_t UpperAscii(char16_t c) noexcept { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Keywords and show-state items compare as names do: whole, ignoring case under the locale.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept { return CompareNoCase(a, b) == 0; }

// Used only to skip blanks after a comma; blanks before a comma stay part of the field.
bool IsBlank(char16_t c) noexcept { return c == u' ' || c == u'\t'; }

// The capacity counts a terminator, so at most capacity - 1 characters remain; a capacity of 0
// gives an empty string instead of wrapping below zero.
std::u16string Cut(std::u16string_view text, std::size_t capacity) {
  return std::u16string(text.substr(0, capacity > 0 ? capacity - 1 : 0));
}

struct Keyword {
  std::u16string_view name;
  ScriptCommand command;
};

// Names are compared whole, so "Setup" cannot catch a "SetupCode" line and the order of the
// entries does not affect the result.
constexpr Keyword kKeywords[] = {
    {u"Delete", ScriptCommand::kDelete},       {u"Text", ScriptCommand::kText},
    {u"Title", ScriptCommand::kTitle},         {u"Path", ScriptCommand::kPath},
    {u"Silent", ScriptCommand::kSilent},       {u"Overwrite", ScriptCommand::kOverwrite},
    {u"Setup", ScriptCommand::kSetup},         {u"TempMode", ScriptCommand::kTempMode},
    {u"License", ScriptCommand::kLicense},     {u"Presetup", ScriptCommand::kPresetup},
    {u"Shortcut", ScriptCommand::kShortcut},   {u"SavePath", ScriptCommand::kSavePath},
    {u"Update", ScriptCommand::kUpdate},       {u"SetupCode", ScriptCommand::kSetupCode},
};

void AddIntroText(SfxOptions& options, std::u16string_view text) {
  try {
    // An empty first text also fills the optional, so the next text is then appended after a line
    // break.
    if (!options.introText) {
      options.introText.emplace(text);
      return;
    }
    // The introduction is HTML, so texts are joined by a tag: "A" and then "B" give "A<br>B".
    options.introText->append(u"<br>");
    options.introText->append(text);
  } catch (const std::bad_alloc&) {
    // The earlier texts stay; the one that does not fit is dropped.
  }
}

// Makes the first temporary folder "<temp>QalSFX<n>" that can be created anew. A name
// already taken, by a folder, a file or a link of anyone, is skipped and never used, and
// no check comes before the creation that someone could answer in between. Empty when no
// folder could be made; failedName then holds the name that failed.
std::u16string MakeTempFolder(ScriptActions& actions, std::u16string& failedName) {
  // With "C:\T" the first candidate is "C:\T\QalSFX0". An empty path gets no backslash, because
  // that would turn the bare name into one at the root of the drive.
  std::u16string base = actions.TempPath();
  if (!base.empty() && base.back() != u'\\') base.push_back(u'\\');
  for (std::uint32_t n = 0;; ++n) {
    std::u16string candidate = FormatTextCut(kFolderCapacity, u"%s%s%u", {base, u"QalSFX", n});
    const TempFolderResult result = actions.CreateTempFolder(candidate);
    if (result == TempFolderResult::kCreated) return candidate;
    // Without the test for the largest number, n would wrap to 0 and the loop would try the same
    // names forever.
    if (result == TempFolderResult::kFailed || n == UINT32_MAX) {
      failedName = std::move(candidate);
      return {};
    }
  }
}

void RunPath(ScriptContext& context, std::u16string_view value) {
  SfxOptions& options = context.options;
  // The first folder wins: a later "Path" line, or any line when the folder was set before this
  // pass, changes nothing.
  if (!options.destinationFolder.empty()) return;
  std::optional<std::u16string> folder = ResolveDefaultPath(value, context.actions.ProgramFilesFolder());
  if (!folder) return;
  AssignCut(options.destinationFolder, *folder, kFolderCapacity);
  std::u16string shown = options.destinationFolder;
  // Set by "SavePath" in PassPrepare, so that pass must come before PassDialog for a saved folder
  // to be looked up. The default folder is the key of the lookup and stays in the options; the
  // saved folder only goes to the destination box and its list.
  if (options.savePath) {
    if (std::optional<std::u16string> saved = context.actions.ReadSavedPath(options.destinationFolder)) {
      AssignCut(shown, *saved, kFolderCapacity);
    }
  }
  context.actions.SetDestinationText(shown);
  context.actions.AddDestinationItem(options.destinationFolder);
  // The default is listed first; the saved folder is added only when it differs, so the list does
  // not show the same text twice.
  if (shown != options.destinationFolder) context.actions.AddDestinationItem(shown);
}

void RunTempFolder(ScriptContext& context, std::u16string_view value) {
  SfxOptions& options = context.options;
  // The folder is made as its name is chosen; a run that could not make one shows the
  // name that failed, and the default button refuses it like an inaccessible folder.
  std::u16string failedName;
  options.tempFolder = MakeTempFolder(context.actions, failedName);
  context.actions.SetDestinationText(options.tempFolder.empty() ? failedName : options.tempFolder);
  // A plain "TempMode" asks nothing. Only silence from the command line suppresses the question; a
  // "Silent" line in the script does not.
  if (value.empty() || options.silentFromCommandLine) return;
  const TempModeQuestion question = ParseTempModeQuestion(value);
  if (!context.actions.AskYesNo(question.question, question.caption)) {
    // The folder was made before the question, so a No has to remove it again, and this must
    // happen while its name is still stored. Clearing the name then keeps the options from
    // pointing at a discarded folder.
    if (!options.tempFolder.empty()) context.actions.DiscardTempFolder(options.tempFolder);
    options.tempFolder.clear();
    context.runState.cancelRequested = true;
    context.actions.EndDialog(1);
  }
}

}  // namespace

ScriptCommand LookUpScriptCommand(std::u16string_view name) {
  for (const Keyword& keyword : kKeywords) {
    if (EqualsIgnoringCase(name, keyword.name)) return keyword.command;
  }
  return ScriptCommand::kNone;
}

std::optional<std::size_t> ReadScriptLine(std::u16string_view script, std::optional<std::size_t> pos,
                                          ScriptLine& line, bool splitValue, const Environment* environment,
                                          std::size_t limit) {
  line.name.clear();
  line.value.clear();
  line.hasEquals = false;
  line.truncated = false;
  script = UpToNul(script);
  if (!pos || *pos >= script.size()) return std::nullopt;
  // At least one character per line, so that every call moves on.
  const std::size_t maxTaken = limit > 2 ? limit - 1 : 1;
  std::size_t p = *pos;
  std::size_t taken = 0;
  std::size_t valueStart = std::u16string::npos;
  std::u16string& text = line.name;
  for (;;) {
    if (taken >= maxTaken) {
      // The limit is tested before the line end is looked for, so a line of exactly 4095
      // characters is also marked as truncated. The next call then returns the empty rest up to
      // its line end, which lets ReadScriptBlock finish the line properly.
      line.truncated = true;
      break;
    }
    if (p >= script.size()) break;
    const char16_t c = script[p++];
    if (c == kLineFeed) break;
    if (c == kCarriageReturn) {
      // CR LF is one line end; a CR alone ends the line too and takes nothing after it.
      if (p < script.size() && script[p] == kLineFeed) ++p;
      break;
    }
    ++taken;
    if (c == u'=' && splitValue && valueStart == std::u16string::npos) {
      // Name and value are collected in one string without the "="; this index marks where the
      // value begins. Only the first "=" splits: "Title=a=b" gives the name "Title" and the value
      // "a=b".
      valueStart = text.size();
      line.hasEquals = true;
      continue;
    }
    text.push_back(c);
  }
  if (valueStart != std::u16string::npos) {
    // This view points into the name's own buffer, so the value must be built from it before the
    // buffer is shortened below.
    const std::u16string_view raw = std::u16string_view(text).substr(valueStart);
    line.value = environment != nullptr ? environment->Expand(raw, limit) : Cut(raw, limit);
    // Expansion can lengthen the text, so the limit is enforced on the result as well as on the
    // characters read.
    if (line.value.size() >= limit && limit > 0) line.value.resize(limit - 1);
    text.resize(valueStart);
  }
  // May equal the size of the text; the next call then returns none.
  return p;
}

std::optional<std::size_t> SplitScriptField(std::u16string_view text, std::optional<std::size_t> pos,
                                            std::u16string& field, std::size_t limit) {
  field.clear();
  text = UpToNul(text);
  if (!pos || *pos >= text.size()) return std::nullopt;
  const std::size_t maxLength = limit > 2 ? limit - 1 : 1;
  std::size_t p = *pos;
  // Takes the index of the comma. After a comma at the very end it gives the end of the text, so
  // "a," yields one field and then none.
  auto nextField = [&](std::size_t comma) {
    std::size_t q = comma + 1;
    while (q < text.size() && IsBlank(text[q])) ++q;
    return q;
  };
  // Exactly two quotes before a comma or the end: a quoted empty field.
  if (text.substr(p, 2) == u"\"\"" && (p + 2 == text.size() || text[p + 2] == u',')) {
    return p + 2 == text.size() ? p + 2 : nextField(p + 2);
  }
  bool quoted = false;
  // A character that does not fit any more starts the next field.
  while (p < text.size()) {
    const char16_t c = text[p];
    if (c == u'"') {
      // A doubled quote is one literal quote inside and outside a quoted part, so it must be
      // tested before a single quote can open or close one.
      if (p + 1 < text.size() && text[p + 1] == u'"') {
        if (field.size() >= maxLength) return p;
        field.push_back(u'"');
        p += 2;
      } else if (quoted) {
        quoted = false;
        ++p;
      } else if (text.find(u'"', p + 1) != std::u16string_view::npos) {
        // A quote opens a quoted part only when another quote follows somewhere. In "x, y",z
        // (quotes included) the first comma is therefore text and the second one ends the field x,
        // y.
        quoted = true;
        ++p;
      } else {
        // A quote with no partner is ordinary text, as in 5" disk; otherwise it would swallow
        // every comma up to the end.
        if (field.size() >= maxLength) return p;
        field.push_back(c);
        ++p;
      }
      continue;
    }
    if (c == u',' && !quoted) return nextField(p);
    if (field.size() >= maxLength) return p;
    field.push_back(c);
    ++p;
  }
  return p;
}

std::array<std::u16string, kScriptFieldCount> SplitScriptFields(std::u16string_view value) {
  std::array<std::u16string, kScriptFieldCount> fields;
  std::optional<std::size_t> pos = 0;
  // Once the position is none, each further call just clears its field, so "P,app.exe" fills two
  // fields and leaves four empty. Text after the sixth field is ignored.
  for (std::u16string& field : fields) pos = SplitScriptField(value, pos, field);
  return fields;
}

std::u16string ReadScriptBlock(std::u16string_view script, std::optional<std::size_t>& pos, FailureSink* sink) {
  try {
    std::u16string text;
    ScriptLine line;
    for (;;) {
      // Read without splitting or an environment, so "=" and %NAME% inside a block stay as
      // written.
      const std::optional<std::size_t> next = ReadScriptLine(script, pos, line, false, nullptr);
      if (!next) break;
      // Only a successful read moves the caller's position; at the end of the text it keeps the
      // last offset, and the caller's next read ends its loop.
      pos = next;
      const std::u16string& l = line.name;
      // Any earlier line, even an empty one, has left at least a CR LF in the text, so a "{" line
      // after it is content and not an opening brace.
      if (text.empty() && !l.empty() && l[0] == u'{') continue;
      if (!l.empty() && l[0] == u'}') break;
      // The two characters of a CR LF come on top of this limit, so a block holds at most 262141
      // characters, which stays below kScriptBlockCapacity.
      if (text.size() + l.size() > kScriptBlockMaxText) break;
      text.append(l);
      // A cut line gets neither trimming nor a line end, so its rest joins it directly in the next
      // round. Trimming stops at the previous line's line feed and cannot reach into earlier
      // lines.
      if (!line.truncated) {
        while (!text.empty() && text.back() == u' ') text.pop_back();
        text.append(u"\r\n");
      }
    }
    return text;
  } catch (const std::bad_alloc&) {
    if (sink != nullptr) sink->RaiseMemoryError();
    throw;
  }
}

SetupCommandText ParseSetupCommand(std::u16string_view value) {
  SetupCommandText result;
  // The prefix counts only when "<" comes first and a ">" follows; otherwise the whole value is
  // the command. "<HIDE,MIN>setup.exe /s" has its ">" at index 9, so the items are "HIDE,MIN", the
  // state ends as kShowMinimized and the command is "setup.exe /s".
  const std::size_t close = value.empty() || value[0] != u'<' ? std::u16string_view::npos : value.find(u'>', 1);
  if (close == std::u16string_view::npos) {
    result.command.assign(value);
    return result;
  }
  const std::u16string_view items = value.substr(1, close - 1);
  std::u16string item;
  std::optional<std::size_t> pos = 0;
  // Stops when the splitter returns none, which for an empty "<>" is at once, leaving kShowNormal.
  // Unknown items are ignored.
  while ((pos = SplitScriptField(items, pos, item, 100))) {
    if (EqualsIgnoringCase(item, u"HIDE")) result.showState = kShowHide;
    else if (EqualsIgnoringCase(item, u"MAX")) result.showState = kShowMaximized;
    else if (EqualsIgnoringCase(item, u"MIN")) result.showState = kShowMinimized;
  }
  result.command.assign(value.substr(close + 1));
  return result;
}

TempModeQuestion ParseTempModeQuestion(std::u16string_view value) {
  constexpr std::size_t kCaptionCapacity = 512;
  constexpr std::size_t kQuestionCapacity = 2048;
  TempModeQuestion result;
  std::u16string question;
  const std::size_t at = value.find(u'@');
  if (value.find(u',') == std::u16string_view::npos && at != std::u16string_view::npos) {
    result.caption = Cut(value.substr(at + 1), kCaptionCapacity);
    question.assign(value.substr(0, at));
  }
  // Also reached by the "@" form with nothing after the "@"; the value is then split as fields,
  // and the question keeps its "@".
  if (result.caption.empty()) {
    std::array<std::u16string, kScriptFieldCount> fields = SplitScriptFields(value);
    question = std::move(fields[0]);
    result.caption = Cut(fields[1], kCaptionCapacity);
  }
  for (std::size_t i = 0; i < question.size(); ++i) {
    const char16_t c = question[i];
    // Pairs are consumed from left to right, so in "a\\new" the doubled backslash becomes one and
    // the "n" after it is not taken for a line break. A backslash before any other character
    // stays.
    if (c == u'\\' && i + 1 < question.size() && (question[i + 1] == u'n' || question[i + 1] == u'\\')) {
      result.question.push_back(question[i + 1] == u'n' ? u'\n' : u'\\');
      ++i;
    } else {
      result.question.push_back(c);
    }
  }
  // Cut after the escapes are resolved, so the limit applies to the text as it is shown.
  if (result.question.size() > kQuestionCapacity - 1) result.question.resize(kQuestionCapacity - 1);
  return result;
}

std::optional<std::u16string> ResolveDefaultPath(std::u16string_view value,
                                                 const std::optional<std::u16string>& programFiles) {
  std::u16string_view p = value;
  // The opening quote goes first so that the tests below see the real start of the path. With
  // "C:\Program Files" as the base, "My App" in quotes gives C:\Program Files\My App.
  if (!p.empty() && p[0] == u'"') p.remove_prefix(1);
  if (p.size() >= kFolderCapacity) return std::nullopt;
  std::u16string result;
  if (p.size() >= 2 && p[0] == u'.' && p[1] == u'\\') {
    if (p.size() == 2) return std::nullopt;
    result.assign(p.substr(2));
  } else if ((!p.empty() && p[0] == u'\\') || (p.size() >= 2 && p[1] == u':')) {
    result.assign(p);
  } else if (programFiles && !programFiles->empty()) {
    // The base is known not to be empty here, which the back() below relies on.
    result = Cut(*programFiles, kFolderCapacity);
    if (result.back() != u'\\') result.push_back(u'\\');
    // A folder that does not fit would leave the bare Program Files folder as the
    // destination; the command is ignored instead.
    if (result.size() + p.size() >= kFolderCapacity - 1) return std::nullopt;
    result.append(p);
  } else {
    // Without a Program Files folder the value stays relative.
    result.assign(p);
  }
  if (!result.empty() && result.back() == u'"') result.pop_back();
  return result;
}

std::int32_t ParseSetupCode(std::u16string_view value) noexcept {
  std::size_t i = 0;
  const bool negative = !value.empty() && value[0] == u'-';
  if (negative) ++i;
  std::uint32_t number = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    // Unsigned arithmetic makes an overflow wrap in a defined way; with a signed number it would
    // be undefined behaviour.
    number = number * 10u + static_cast<std::uint32_t>(value[i] - u'0');
  }
  // Negates modulo 2^32: "-5" becomes 4294967291, which the cast turns into -5.
  if (negative) number = 0u - number;
  return static_cast<std::int32_t>(number);
}

// ScriptActions defaults: nothing happens and nothing is found.
void ScriptActions::SetTitle(std::u16string_view) {}
void ScriptActions::SetDestinationText(std::u16string_view) {}
void ScriptActions::AddDestinationItem(std::u16string_view) {}
std::optional<std::u16string> ScriptActions::ProgramFilesFolder() { return std::nullopt; }
std::optional<std::u16string> ScriptActions::ReadSavedPath(std::u16string_view) { return std::nullopt; }
std::u16string ScriptActions::TempPath() { return {}; }
// Reports success so that MakeTempFolder stops at its first name; kExists here would send it
// through every number.
TempFolderResult ScriptActions::CreateTempFolder(std::u16string_view) { return TempFolderResult::kCreated; }
void ScriptActions::DiscardTempFolder(std::u16string_view) {}
// Yes by default, because a No makes RunTempFolder cancel the run.
bool ScriptActions::AskYesNo(std::u16string_view, std::u16string_view) { return true; }
void ScriptActions::EndDialog(int) {}
void ScriptActions::RunSetupCommand(std::u16string_view, int, bool) {}
void ScriptActions::DeleteFiles(std::u16string_view) {}
void ScriptActions::MakeShortcut(const ShortcutFields&) {}

void RunScriptPass(ScriptContext& context, ScriptPass pass) {
  if (!context.options.scriptText) return;
  // A copy: nothing a pass does may move the text under the reader.
  const std::u16string script = *context.options.scriptText;
  RunScriptPass(context, std::u16string_view(script), pass);
}

void RunScriptPass(ScriptContext& context, std::optional<std::u16string_view> scriptText, ScriptPass pass) {
  if (!scriptText) return;
  const std::u16string_view script = UpToNul(*scriptText);
  SfxOptions& options = context.options;
  ScriptActions& actions = context.actions;
  ScriptLine line;
  std::optional<std::size_t> pos = 0;
  while ((pos = ReadScriptLine(script, pos, line, true, &context.environment))) {
    // Points into line.value and is valid until the next ReadScriptLine on this line.
    // ReadScriptBlock uses a line of its own, so the view survives reading a block.
    const std::u16string_view value = line.value;
    switch (LookUpScriptCommand(line.name)) {
      case ScriptCommand::kNone:
        break;
      case ScriptCommand::kDelete:
        if (pass == PassDelete) actions.DeleteFiles(value);
        break;
      case ScriptCommand::kText:
        if (pass != PassDialog) break;
        // The "=" decides the form, not the value: "Text=" adds an empty text, while "Text" alone
        // takes the block that follows.
        if (line.hasEquals) {
          AddIntroText(options, value);
        } else {
          const std::u16string block = ReadScriptBlock(script, pos, context.failureSink);
          AddIntroText(options, block);
        }
        break;
      case ScriptCommand::kTitle:
        if (pass == PassDialog) actions.SetTitle(value);
        break;
      case ScriptCommand::kPath:
        if (pass == PassDialog) RunPath(context, value);
        break;
      case ScriptCommand::kSilent:
        // Hidden mode is final: no later line or pass can change it. Otherwise the last "Silent"
        // line wins, and one without a leading digit means kSilentVisible.
        if (options.silentMode == kSilentHidden) break;
        options.silentMode = (!value.empty() && value[0] >= u'0' && value[0] <= u'9') ? value[0] - u'0'
                                                                                       : kSilentVisible;
        break;
      case ScriptCommand::kOverwrite: {
        // No value counts as "1". The three known digits never leave both flags set, and any other
        // character changes neither.
        const char16_t first = value.empty() ? u'1' : value[0];
        if (first == u'1') {
          options.overwriteAll = true;
          options.skipExisting = false;
        } else if (first == u'0') {
          options.overwriteAll = false;
          options.skipExisting = false;
        } else if (first == u'2') {
          options.overwriteAll = false;
          options.skipExisting = true;
        }
        break;
      }
      case ScriptCommand::kSetup:
      case ScriptCommand::kPresetup: {
        // Set in every pass, so whether the script has a setup command is known before either
        // setup pass runs.
        options.hasSetupCommand = true;
        // Both keywords share this case; looking the name up again tells which of them it was.
        const bool presetup = LookUpScriptCommand(line.name) == ScriptCommand::kPresetup;
        if (pass == (presetup ? PassPresetup : PassSetup)) {
          const SetupCommandText command = ParseSetupCommand(value);
          actions.RunSetupCommand(command.command, command.showState, presetup);
        }
        break;
      }
      case ScriptCommand::kTempMode:
        if (pass == PassPrepare) {
          // Raises the mode only when nothing silent is set yet, so a mode chosen earlier is kept.
          if (options.silentMode == kNotSilent) options.silentMode = kSilentVisible;
          options.tempMode = true;
        } else if (pass == PassTempFolder) {
          RunTempFolder(context, value);
        }
        break;
      case ScriptCommand::kLicense:
        if (pass != PassLicense) break;
        // A "License" line without a title keeps the earlier title, but its block still replaces
        // the earlier text.
        if (!value.empty()) options.licenseTitle.emplace(value);
        options.licenseText = ReadScriptBlock(script, pos, context.failureSink);
        break;
      case ScriptCommand::kShortcut:
        if (pass == PassShortcuts) actions.MakeShortcut(ShortcutFieldsOf(value));
        break;
      case ScriptCommand::kSavePath:
        // Done in the preparing pass so that RunPath sees it even when "SavePath" stands below
        // "Path" in the script.
        if (pass == PassPrepare) options.savePath = true;
        break;
      case ScriptCommand::kUpdate: {
        // "F" and "U" count in either case, and neither clears the other's flag; no value or any
        // other character resets both.
        const char16_t first = value.empty() ? u'\0' : UpperAscii(value[0]);
        if (first == u'F') {
          options.freshenOnly = true;
        } else if (first == u'U') {
          options.updateOnly = true;
        } else {
          options.freshenOnly = false;
          options.updateOnly = false;
        }
        break;
      }
      case ScriptCommand::kSetupCode:
        // Recorded even without a value; the stored number then stays as it was instead of
        // becoming 0.
        options.setupCodeGiven = true;
        if (!value.empty()) options.setupCodeValue = ParseSetupCode(value);
        break;
    }
  }
}

}  // namespace tobrix
