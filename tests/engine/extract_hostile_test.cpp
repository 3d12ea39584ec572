// extract_hostile_test.cpp - hostile and malformed archives never write outside the
// destination, are refused with the right message and exit code, and the driver's
// decisions (existing files, cancel, passwords, block boundaries) hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "engine/archive_locator.h"
#include "engine/sfx_settings.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::FakeHooks;
using test::RawArchive;
using test::RawEntry;
using test::TempDir;

// Builds small ZIP archives in memory or with outside tools, puts a dummy module in front, runs
// the engine on the result and compares disk contents, exit codes and recorded hook calls with
// expectations. A test scripts the hooks inside a RunOutcome first (passwords, replace answers,
// cancel points), then Extract writes setup.exe, runs the engine in tmp/dest and fills in both
// codes. The two codes are separate: code is what RunExtract returned, reporterCode is what the
// ErrorReporter recorded, and several tests expect them to differ. Hooks pop their scripted
// answers, so each run needs a fresh RunOutcome.
struct RunOutcome {
  std::uint32_t code = 0;
  std::uint32_t reporterCode = 0;
  FakeHooks hooks;
};

// Writes module + archive as setup.exe in tmp and extracts it into tmp/dest.
void Extract(const TempDir& tmp, const std::string& bytes, RunOutcome& run, SfxSettings* settings = nullptr,
             const std::string& module = test::DummyModule()) {
  const fs::path installer = tmp.Path() / "setup.exe";
  test::WriteFile(installer, module + bytes);
  // The reporter lives only for this call and reports through run.hooks, so its exit code is
  // copied into run before it goes away, while the recorded lines stay readable in the hooks.
  ErrorReporter reporter(&run.hooks);
  run.code = test::RunExtract(installer, tmp.Path() / "dest", run.hooks, &reporter, settings);
  run.reporterCode = reporter.ExitCode();
}

// Everything under tmp except the installer lies inside dest.
void ExpectNothingOutsideDest(const TempDir& tmp) {
  // A name that climbs one level out of dest lands directly in tmp, so a look at tmp's own
  // children is enough to show it. Tests that put other files in tmp, such as src or enc.zip,
  // can't use this check.
  for (const auto& item : fs::directory_iterator(tmp.Path())) {
    const std::string name = item.path().filename().string();
    EXPECT_TRUE(name == "dest" || name == "setup.exe") << "written outside: " << name;
  }
}

TEST(HostileNames, StayInsideTheDestination) {
  struct Case {
    const char* stored;
    const char* extractedAs;
  };
  // The expected paths show the rules: a drive, a leading slash or a server and share prefix is
  // dropped, and so is everything up to the last "..". In "a:b:c" the leading "a:" goes as a drive
  // would and the second colon becomes an underscore, giving "b_c".
  const Case cases[] = {
      {"../evil1.txt", "evil1.txt"},
      {"/abs/evil2.txt", "abs/evil2.txt"},
      {"C:\\Windows\\evil3.dll", "Windows/evil3.dll"},
      {"\\\\server\\share\\evil4.txt", "evil4.txt"},
      {"a/../../evil5.txt", "evil5.txt"},
      {"..\\..\\evil6.txt", "evil6.txt"},
      {"x/../../../../../../../tmp/evil7.txt", "tmp/evil7.txt"},
      {"a:b:c", "b_c"},
  };
  TempDir tmp;
  RawArchive archive;
  // Each file's content repeats its stored name, so the comparison below also shows that a cleaned
  // path received the data of its own entry and not of another.
  for (const Case& c : cases) archive.entries.push_back({.name = c.stored, .data = std::string("from ") + c.stored});
  RunOutcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.reporterCode, 0u);
  for (const Case& c : cases) {
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / c.extractedAs), std::string("from ") + c.stored) << c.stored;
  }
  ExpectNothingOutsideDest(tmp);
}

TEST(HostileLayout, OverlappingEntryEndsTheRun) {
  // The second central header points at a valid local header 1,000 bytes into the
  // first entry's data.
  RawArchive inner;
  // This archive is built only to cut a genuine local header out of it: 30 header bytes, 9 for the
  // name "inner.txt" and 6 for "inside", 45 bytes in all.
  inner.entries.push_back({.name = "inner.txt", .data = "inside"});
  const std::string innerBytes = inner.Build();
  const std::string innerLocal = innerBytes.substr(0, 30 + 9 + 6);
  std::string outerData = std::string(1000, 'o') + innerLocal + std::string(2000, 'p');
  RawArchive archive;
  archive.entries.push_back({.name = "outer.bin", .data = outerData});
  // The central record describes the embedded copy correctly in CRC and both sizes, and no local
  // header of its own is written. Only its position inside another entry's data is left as a
  // reason to refuse it.
  RawEntry second{.name = "inner.txt", .data = ""};
  second.omitLocal = true;
  second.crcOverride = test::TestCrc32("inside");
  second.uncompressedOverride = 6;
  second.compressedOverride = 6;
  // The data of outer.bin starts at 30 + 9 = 39, and 1,000 filler bytes precede the embedded
  // header, so it sits at 1,039. The outer data is 1,000 + 45 + 2,000 = 3,045 bytes long and ends
  // at 3,084, well behind that point.
  second.localOffsetOverride = 30 + 9 + 1000;
  archive.entries.push_back(second);
  archive.entries.push_back({.name = "after.txt", .data = "after"});
  // The central record of the second entry must carry the inner sizes.
  std::string bytes = archive.Build();
  TempDir tmp;
  RunOutcome run;
  Extract(tmp, bytes, run);
  EXPECT_TRUE(fs::exists(tmp.Path() / "dest" / "outer.bin"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "dest" / "inner.txt"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "dest" / "after.txt")) << "no further entries after an overlap";
  EXPECT_TRUE(run.hooks.HasLine("The file \"inner.txt\" header is corrupt"));
  EXPECT_EQ(run.code, 3u);
  EXPECT_EQ(run.reporterCode, 3u);
}

TEST(HostileLayout, DamagedEntriesAreReportedAndRemoved) {
  struct Case {
    const char* what;
    RawEntry entry;
    const char* line;
    std::uint32_t code;
  };
  RawEntry badCrc{.name = "bad.txt", .data = "payload"};
  // The override goes into both headers, so they agree with each other and only the checksum
  // computed over the extracted data can reveal the difference.
  badCrc.crcOverride = 0x12345678;
  RawEntry noLocal{.name = "gone.txt", .data = "payload"};
  noLocal.localOffsetOverride = 5;  // inside the module: no local header there
  RawEntry localMethod{.name = "m12.txt", .data = "payload"};
  // Only the local header claims method 12; the central one keeps 0. The next entry sets its
  // method in the ordinary field instead, so the two cases reach the unknown method from different
  // headers.
  localMethod.localMethodOverride = 12;
  RawEntry centralMethod{.name = "m14.txt", .data = "payload", .method = 14};
  // The last column is the code recorded by the reporter, not RunExtract's result: 3 for damaged
  // data or headers, 2 for a method the engine doesn't know.
  const Case cases[] = {
      {"wrong CRC", badCrc, "Checksum error in bad.txt", 3},
      {"missing local header", noLocal, "The archive is corrupt", 3},
      {"unknown local method", localMethod, "Unknown method in m12.txt", 2},
      {"unknown central method", centralMethod, "Unknown method in m14.txt", 2},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    RawArchive archive;
    // The sound entry comes first, so its file must survive the trouble with the entry after it.
    archive.entries.push_back({.name = "good.txt", .data = "good"});
    archive.entries.push_back(c.entry);
    RunOutcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "good.txt"), "good") << c.what;
    EXPECT_FALSE(fs::exists(tmp.Path() / "dest" / c.entry.name)) << c.what;
    EXPECT_TRUE(run.hooks.HasLine(c.line)) << c.what;
    EXPECT_EQ(run.reporterCode, c.code) << c.what;
  }
}

TEST(HostileLayout, ArchiveLevelFailures) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t code;
    std::uint32_t reporterCode;
  };
  RawArchive empty;
  RawArchive onlyUnknown;
  onlyUnknown.entries.push_back({.name = "x.bin", .data = "x", .method = 6});
  RawArchive miscounted;
  miscounted.entries.push_back({.name = "a.txt", .data = "a"});
  miscounted.totalOverride = 2;
  std::string truncated = RawArchive{{{.name = "t.txt", .data = std::string(5000, 't')}}}.Build();
  // The cut takes positions 100 to 4,099, all inside the data of t.txt, which runs from 35 to
  // 5,034. The directory and end record survive but move 4,000 bytes forward, so the directory now
  // starts at 1,035 while the end record still gives 5,035.
  truncated.erase(100, 4000);
  // An archive that yields no files gives a warning, 1, as the result but 10 in the reporter;
  // structural damage gives 3 in both.
  const Case cases[] = {
      {"module without an archive", "", 3, 3},
      {"empty archive", empty.Build(), 1, 10},
      {"only unsupported entries", onlyUnknown.Build(), 1, 10},
      {"entry count differs from the end record", miscounted.Build(), 3, 3},
      {"central directory missing", truncated, 3, 3},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    RunOutcome run;
    Extract(tmp, c.bytes, run);
    EXPECT_EQ(run.code, c.code) << c.what;
    EXPECT_EQ(run.reporterCode, c.reporterCode) << c.what;
  }
  TempDir tmp;
  FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  // RunExtract is called directly here because Extract would first create the installer that has
  // to be missing.
  EXPECT_EQ(test::RunExtract(tmp.Path() / "missing.exe", tmp.Path() / "dest", hooks, &reporter), 6u);
  EXPECT_TRUE(hooks.HasLine("Cannot open"));
}

TEST(ArchiveLayout, OffsetsCountedFromTheFileWithStrayBytes) {
  const std::string module = test::DummyModule();
  RawArchive archive;
  archive.entries.push_back({.name = "f.txt", .data = "file offsets"});
  // Offsets normally count from the archive's first byte. Adding the module's 4,000 bytes turns
  // the local header's offset from 0 into 4,000, its real position in setup.exe, so the same
  // module must be passed to Extract below.
  archive.offsetBase = static_cast<std::uint32_t>(module.size());
  archive.strayBeforeEnd = std::string(20, 's');
  TempDir tmp;
  RunOutcome run;
  Extract(tmp, archive.Build(), run, nullptr, module);
  EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "f.txt"), "file offsets");
  // The stray bytes stand where the end marker should follow the last header: the
  // engine's result is a warning, but the closing "The archive is corrupt" records 3.
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(run.reporterCode, 3u);
  EXPECT_TRUE(run.hooks.HasLine("The archive is corrupt"));
}

TEST(ArchiveLayout, ManyEntriesCrossCentralBlocks) {
  RawArchive archive;
  // Sizes grow by 37 bytes from 0 to 5,513 and the letter changes with each entry, so a skipped or
  // repeated directory record shows up as wrong content. With i = 0 the run also covers an empty
  // file.
  for (int i = 0; i < 150; ++i) {
    archive.entries.push_back({.name = "d/f" + std::to_string(i) + ".txt", .data = std::string(i * 37, 'a' + i % 26)});
  }
  TempDir tmp;
  RunOutcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.reporterCode, 0u);
  for (int i = 0; i < 150; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".txt";
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "d" / name), std::string(i * 37, 'a' + i % 26));
  }
  // Together with the content checks, this count shows that each entry was announced exactly once,
  // even where the directory is read on from one block to the next.
  EXPECT_EQ(run.hooks.entries.size(), 150u);
}

TEST(ArchiveLayout, FoldersOnlyGetTheirTimesAtTheEnd) {
  // DOS times carry no zone, so the fixed number of seconds expected below holds only when the
  // process runs in UTC.
  if (!test::SetTimeZone("UTC")) GTEST_SKIP() << "the zone cannot be switched in this build";
  RawArchive archive;
  archive.entries.push_back({.name = "top/", .hostMadeBy = 3});
  // Creating inner changes the modification time of top, which was extracted before it. A time set
  // on top right away would be lost.
  archive.entries.push_back({.name = "top/inner/", .hostMadeBy = 3});
  TempDir tmp;
  RunOutcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.reporterCode, 0u);
  ASSERT_TRUE(fs::is_directory(tmp.Path() / "dest" / "top" / "inner"));
  const auto t = fs::last_write_time(tmp.Path() / "dest" / "top");
  // The epoch of file_clock differs between standard libraries, so the time is converted to the
  // system clock before it is compared with a Unix count.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
  EXPECT_EQ(seconds, 1735738422) << "2025-01-01 13:33:42 UTC, set after the inner folder was made";
}

TEST(EntryNames, UnicodePathFieldAndDosCodePage) {
  const std::string raw = "plain.txt";
  // The literal is split because "de" are hex digits and would otherwise be read as part of the
  // \xB6 escape.
  const std::string unicodeName = "unic\xC3\xB6" "de.txt";
  // The field's size counts a version byte, a 4-byte CRC and the name: 5 + 12 = 17. The CRC is
  // that of the raw header name, which ties the field to "plain.txt"; with another CRC the Unicode
  // name would count as out of date.
  const std::string unicodeField = test::Le16(0x7075) + test::Le16(static_cast<std::uint16_t>(5 + unicodeName.size())) +
                                   "\x01" + test::Le32(test::TestCrc32(raw)) + unicodeName;
  RawArchive archive;
  archive.entries.push_back({.name = raw, .data = "u", .centralExtra = unicodeField});
  archive.entries.push_back({.name = "dos\x84.txt", .data = "d", .hostMadeBy = 0});
  // Flag bit 11, 0x0800, marks the name as UTF-8. The entry before it leaves the bit clear, so its
  // byte 0x84 is read in the DOS code page.
  archive.entries.push_back({.name = "utf\xC3\xA9.txt", .data = "e", .flags = 0x0800});
  TempDir tmp;
  RunOutcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.reporterCode, 0u);
  EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / u8"unic\u00F6de.txt"), "u");
  EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / u8"dos\u00E4.txt"), "d") << "CP437 0x84 is a-umlaut";
  EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / u8"utf\u00E9.txt"), "e");
}

// A PE32+ image in front with its certificate table at the given offset.
std::string SignedModule(std::uint32_t certificateOffset) {
  std::string module = test::DummyModule(4000);
  // Bytes are overwritten in place, so the module keeps its length of 4,000 and callers can
  // compute certificate offsets from that number.
  auto put = [&module](std::size_t at, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) module[at + i] = bytes[i];
  };
  put(0, "MZ");
  put(60, test::Le32(64));
  // The explicit length keeps the two zero bytes, which a plain C string would lose.
  put(64, std::string("PE\0\0", 4));
  put(64 + 24, test::Le16(0x20B));
  put(64 + 132, test::Le32(16));
  // The optional header starts at 64 + 24 = 88. In PE32+ its data directories begin 112 bytes
  // later, at 200, and the certificate entry is the fifth: 200 + 4 * 8 = 232, which is 64 + 168.
  // This entry holds a file offset, not a virtual address.
  put(64 + 168, test::Le32(certificateOffset));
  return module;
}

TEST(ArchiveLayout, CertificateTableBoundsTheTrustedArchive) {
  RawArchive archive;
  archive.entries.push_back({.name = "f.txt", .data = "signed"});
  archive.comment = "Silent=1";
  const std::string bytes = archive.Build();
  {
    // Certificate behind the archive: extraction and the comment work.
    TempDir tmp;
    RunOutcome run;
    // The offset 4000 + bytes.size() is the first byte behind the archive, exactly where the 512
    // certificate bytes start.
    Extract(tmp, bytes + std::string(512, 'C'), run, nullptr, SignedModule(4000 + bytes.size()));
    // Nothing follows the end record but the certificate data, which holds no signature.
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.reporterCode, 0u);
    ErrorReporter reporter(&run.hooks);
    auto comment = ReadArchiveComment(test::Widen((tmp.Path() / "setup.exe").string()), reporter);
    ASSERT_TRUE(comment.has_value());
    EXPECT_EQ(test::Narrow(comment->text), "Silent=1");
  }
  {
    // A certificate table that starts before the archive: nothing of it is trusted.
    TempDir tmp;
    RunOutcome run;
    // The archive begins at 4,000, so a table at 3,000 leaves the whole of it beyond the bound.
    Extract(tmp, bytes, run, nullptr, SignedModule(3000));
    EXPECT_EQ(run.code, 3u);
    EXPECT_EQ(run.reporterCode, 3u);
    EXPECT_FALSE(fs::exists(tmp.Path() / "dest" / "f.txt"));
    ErrorReporter reporter(&run.hooks);
    EXPECT_FALSE(ReadArchiveComment(test::Widen((tmp.Path() / "setup.exe").string()), reporter).has_value());
    EXPECT_TRUE(run.hooks.HasLine("The archive comment is corrupt"));
  }
}

TEST(ExistingFiles, AnswersDecideReplaceRenameAndCancel) {
  RawArchive archive;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) archive.entries.push_back({.name = n, .data = std::string("new ") + n});
  const std::string bytes = archive.Build();
  auto prepare = [](const TempDir& tmp) {
    fs::create_directories(tmp.Path() / "dest");
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) test::WriteFile(tmp.Path() / "dest" / n, "old");
    // Older than the archived files, so every answer is asked for.
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
      fs::last_write_time(tmp.Path() / "dest" / n, fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650));
    }
  };
  {
    TempDir tmp;
    prepare(tmp);
    RunOutcome run;
    // The first answer keeps a.txt, the second replaces b.txt, and c.txt is then replaced without
    // taking an answer from the queue.
    run.hooks.replaceAnswers = {{kReplaceNo, ""}, {kReplaceYesToAll, ""}};
    SfxSettings settings;
    Extract(tmp, bytes, run, &settings);
    EXPECT_EQ(run.hooks.replaceQuestions.size(), 2u) << "yes to all stops the questions";
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "a.txt"), "old");
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "c.txt"), "new c.txt");
    // The choice is written back to the caller's settings, which is how it outlasts the single
    // question.
    EXPECT_EQ(settings.overwriteState, kOverwriteAll);
  }
  {
    TempDir tmp;
    prepare(tmp);
    RunOutcome run;
    // Rename a.txt to b.txt (exists: asked again), then to fresh.txt.
    run.hooks.replaceAnswers = {{kReplaceRename, "b.txt"}, {kReplaceRename, "fresh.txt"}, {kReplaceCancel, ""}};
    Extract(tmp, bytes, run);
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "fresh.txt"), "new a.txt");
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "a.txt"), "old");
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "b.txt"), "old") << "cancel leaves b.txt";
    // The first two questions belong to a.txt and the third to b.txt, so three questions go with
    // only two announced entries; c.txt is never reached.
    EXPECT_EQ(run.hooks.replaceQuestions.size(), 3u);
    EXPECT_EQ(run.hooks.entries.size(), 2u) << "cancel ends the run";
  }
  {
    TempDir tmp;
    prepare(tmp);
    RunOutcome run;
    SfxSettings settings;
    settings.updateOnly = true;
    // Existing files newer than the archived ones are skipped without a question.
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
      fs::last_write_time(tmp.Path() / "dest" / n, fs::file_time_type::clock::now());
    }
    Extract(tmp, bytes, run, &settings);
    // This check carries the case: with no scripted answers the hooks reply "no" to a question,
    // which would leave the old content in place too.
    EXPECT_TRUE(run.hooks.replaceQuestions.empty());
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "a.txt"), "old");
  }
}

TEST(Cancel, DuringACopyRemovesThePartialFile) {
  RawArchive archive;
  archive.entries.push_back({.name = "first.txt", .data = "first"});
  archive.entries.push_back({.name = "big.bin", .data = std::string(300000, 'b')});
  TempDir tmp;
  RunOutcome run;
  // The first progress report cancels the run. Since first.txt must come out whole, the test
  // relies on that report not arriving before its five bytes are written.
  run.hooks.cancelAtProgress = 1;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "first.txt"), "first");
  EXPECT_FALSE(fs::exists(tmp.Path() / "dest" / "big.bin"));
  EXPECT_EQ(run.code, 255u);
  EXPECT_EQ(run.reporterCode, 3u) << "the failed checksum of the cut file makes the archive result 2";
}

TEST(Passwords, TraditionalCipherAsksAgainAfterAWrongPassword) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "needs zip";
  TempDir tmp;
  const fs::path src = tmp.Path() / "src";
  fs::create_directories(src);
  test::WriteFile(src / "one.txt", std::string(20000, '1'));
  test::WriteFile(src / "two.txt", "second secret");
  ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && zip -q -P secret ../enc.zip one.txt two.txt"), 0);
  const std::string bytes = test::ReadFile(tmp.Path() / "enc.zip");
  {
    RunOutcome run;
    // Answers are taken in order, and a third request would find the queue empty and cancel the
    // run. Finishing with both files intact therefore means "secret" was kept for two.txt.
    run.hooks.passwords = {u"wrong", u"secret"};
    Extract(tmp, bytes, run);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.reporterCode, 0u);
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "one.txt"), std::string(20000, '1'));
    EXPECT_EQ(test::ReadFile(tmp.Path() / "dest" / "two.txt"), "second secret");
    EXPECT_EQ(run.hooks.passwordRequests.size(), 2u) << "one password serves the whole run";
    ASSERT_EQ(run.hooks.boxes.size(), 1u);
    EXPECT_EQ(run.hooks.boxes[0], "Incorrect password for one.txt");
  }
  {
    // A new folder is needed because dest in tmp already holds one.txt from the successful run.
    TempDir tmp2;
    RunOutcome run;
    Extract(tmp2, bytes, run);  // no password: the request is cancelled
    EXPECT_EQ(run.code, 255u);
    // Nothing was created before the cancel: the recorded 10 stays (255 replaces only 0).
    EXPECT_EQ(run.reporterCode, 10u);
    EXPECT_FALSE(fs::exists(tmp2.Path() / "dest" / "one.txt"));
    EXPECT_EQ(run.hooks.counted, 1);
  }
}

TEST(Passwords, AesEntriesDecryptAndAuthenticate) {
  if (!test::HaveTool("7z")) GTEST_SKIP() << "needs 7z";
  for (const char* method : {"-mem=AES128", "-mem=AES256"}) {
    TempDir tmp;
    const fs::path src = tmp.Path() / "src";
    fs::create_directories(src);
    std::string text;
    for (int i = 0; text.size() < 100000; ++i) text += std::to_string(i * 31) + ",";
    test::WriteFile(src / "data.txt", text);
    ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && 7z a -tzip -psecret " + method + " ../aes.zip data.txt"), 0);
    // Kept changeable for the damaged run below. Its offset skips 30 header bytes, the 8-byte name
    // and the 11-byte AES extra field, then goes 40 bytes into the data. That is past the salt and
    // password verifier, 10 bytes for AES-128 and 18 for AES-256, so the password is still
    // accepted and only authentication fails.
    std::string bytes = test::ReadFile(tmp.Path() / "aes.zip");
    {
      RunOutcome run;
      run.hooks.passwords = {u"secret"};
      Extract(tmp, bytes, run);
      EXPECT_EQ(run.code, 0u) << method;
      EXPECT_EQ(run.reporterCode, 0u) << method;
      // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 100,000
      // characters.
      EXPECT_TRUE(test::ReadFile(tmp.Path() / "dest" / "data.txt") == text) << method;
    }
    // One changed byte in the encrypted data fails the authentication code.
    bytes[30 + 8 + 11 + 40] ^= 0x01;
    TempDir tmp2;
    RunOutcome run;
    run.hooks.passwords = {u"secret"};
    Extract(tmp2, bytes, run);
    EXPECT_FALSE(fs::exists(tmp2.Path() / "dest" / "data.txt")) << method;
    EXPECT_TRUE(run.hooks.HasLine("Checksum error in the encrypted file data.txt")) << method;
    EXPECT_EQ(run.reporterCode, 3u) << method;
  }
}

}  // namespace
}  // namespace tobrix
