// disk_file_test.cpp - the file object: abandoned creations vanish, read errors stop
// reading with exit code 12, a cancelled write throws 5 and a retried partial write
// rewrites from its start, seek errors throw 2, times and lengths, and only regular
// files open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/disk_file.h"
#include "engine/error_reporter.h"
#include "engine/system_error.h"
#include "files_test_support.h"
#include "support/file_system.h"

namespace tobrix {
namespace {

using test::RecordingOutput;
using test::TempFolder;

constexpr std::uint64_t kSecond = 1000000000ull;
// 2021-03-04 05:06:07 UTC as an engine time, plus 100 ns to see the full resolution.
constexpr std::uint64_t kSomeTime = (13258357567ull) * kSecond + 100;

TEST(DiskFile, AbandonedCreationIsDeletedClosedOneKept) {
  TempFolder dir;
  ErrorReporter r;
  {
    DiskFile f(r);
    ASSERT_TRUE(f.Create(dir.Name(u"probe.tmp"), kCreateShareRead | 1));
    EXPECT_TRUE(f.IsCreated());
    EXPECT_TRUE(PathExists(dir.Name(u"probe.tmp")));
  }
  EXPECT_FALSE(PathExists(dir.Name(u"probe.tmp")));
  {
    DiskFile f(r);
    ASSERT_TRUE(f.Create(dir.Name(u"kept.bin"), kCreateWriteOnly | kCreateShareRead));
    ASSERT_TRUE(f.Write("abc", 3));
    ASSERT_TRUE(f.Close());
  }
  EXPECT_EQ(dir.ReadFile(u"kept.bin"), "abc");
  {
    DiskFile f(r);  // an opened (not created) file is only closed
    ASSERT_TRUE(f.Open(dir.Name(u"kept.bin")));
  }
  EXPECT_EQ(dir.ReadFile(u"kept.bin"), "abc");
  {
    DiskFile f(r);  // deleting can be forbidden
    ASSERT_TRUE(f.Create(dir.Name(u"stay.bin"), kCreateWriteOnly));
    f.SetDeleteAllowed(false);
  }
  EXPECT_TRUE(PathExists(dir.Name(u"stay.bin")));
  EXPECT_EQ(r.ExitCode(), 0u);
}

TEST(DiskFile, CreateTruncatesAndOpenFailsQuietly) {
  TempFolder dir;
  dir.WriteFile(u"old.txt", "old contents");
  ErrorReporter r;
  DiskFile f(r);
  ASSERT_TRUE(f.Create(dir.Name(u"old.txt"), kCreateWriteOnly));
  ASSERT_TRUE(f.Write("new", 3));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(dir.ReadFile(u"old.txt"), "new");

  DiskFile g(r);
  EXPECT_FALSE(g.Open(dir.Name(u"missing.txt")));
  EXPECT_FALSE(g.Open(dir.Name()));  // a folder is not a file
  EXPECT_FALSE(g.IsOpened());
  EXPECT_EQ(r.ExitCode(), 0u);
}

TEST(DiskFile, ReadsAndPositions) {
  TempFolder dir;
  dir.WriteFile(u"data.bin", "0123456789");
  ErrorReporter r;
  DiskFile f(r);
  ASSERT_TRUE(f.Open(dir.Name(u"data.bin")));
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.Tell(), 4);
  EXPECT_EQ(f.FileLength(), 10);
  EXPECT_EQ(f.Tell(), 4);  // FileLength keeps the position
  EXPECT_TRUE(f.Seek(-3, kSeekEnd));
  EXPECT_EQ(f.Read(buf, 16), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(f.Read(buf, 16), 0u);
  EXPECT_TRUE(f.Seek(-5, kSeekCurrent));
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_TRUE(f.Seek(2, kSeekBegin));
  EXPECT_EQ(f.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], '2');
  EXPECT_FALSE(f.IsReadStopped());
}

TEST(DiskFile, ReadErrorStopsReadingAndRecords12) {
  TempFolder dir;
  dir.WriteFile(u"data.bin", "0123456789");
  RecordingOutput out;
  ErrorReporter r(&out);
  r.AssignErrorCode(3);
  DiskFile f(r);
  // A write-only handle refuses reads on every platform: a real read failure.
  ASSERT_TRUE(f.Open(dir.Name(u"data.bin"), kOpenWriteOnly));
  char buf[8];
  EXPECT_EQ(f.Read(buf, 8), 0u);
  EXPECT_TRUE(f.IsReadStopped());
  EXPECT_EQ(r.ExitCode(), 12u);
  EXPECT_TRUE(out.lines.empty());  // no message line for a read error
  // Later reads return 0 even where the platform would succeed, until the next Open.
  ASSERT_TRUE(f.Open(dir.Name(u"data.bin")));
  EXPECT_EQ(f.Read(buf, 8), 8u);
}

// Writes the first 1,000 bytes of the first call and then fails like a full disk.
class PartialWriteFile : public DiskFile {
 public:
  using DiskFile::DiskFile;
  bool armed = false;
  int calls = 0;

 protected:
  bool WriteSome(const void* buffer, std::size_t n, std::size_t& done) override {
    if (!armed) return DiskFile::WriteSome(buffer, n, done);
    if (++calls > 1) return DiskFile::WriteSome(buffer, n, done);
    bool ok = DiskFile::WriteSome(buffer, 1000, done);
    EXPECT_TRUE(ok);
    SetLastSystemError(SystemErrorOfKind(SystemErrorKind::kDiskFull));
    return false;
  }
};

TEST(DiskFile, RetriedPartialWriteRewritesFromItsStart) {
  TempFolder dir;
  RecordingOutput out;
  out.boxAnswers = {4};  // Retry
  ErrorReporter r(&out);
  PartialWriteFile f(r);
  ASSERT_TRUE(f.Create(dir.Name(u"out.bin"), kCreateWriteOnly));
  ASSERT_TRUE(f.Write("head", 4));
  std::string block(4096, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  f.armed = true;
  EXPECT_TRUE(f.Write(block.data(), block.size()));
  EXPECT_EQ(f.calls, 2);
  EXPECT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(f.Tell(), 4 + 4096);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(dir.ReadFile(u"out.bin"), "head" + block);
  EXPECT_EQ(r.ExitCode(), 0u);
}

TEST(DiskFile, CancelledWriteThrows5) {
  TempFolder dir;
  dir.WriteFile(u"ro.bin", "x");
  RecordingOutput out;
  out.boxAnswers = {2};  // Cancel
  ErrorReporter r(&out);
  DiskFile f(r);
  ASSERT_TRUE(f.Open(dir.Name(u"ro.bin")));  // read-only handle: writes fail
  try {
    f.Write("abc", 3);
    FAIL() << "no throw";
  } catch (const QalExit& e) {
    EXPECT_EQ(e.code, 5u);
  }
  EXPECT_EQ(r.ExitCode(), 5u);
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0].text.rfind(u"Write error in the file " + dir.Name(u"ro.bin"), 0), 0u);
  EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), u"Write error in the file " + dir.Name(u"ro.bin")),
            out.lines.end());
  // Without reporting the failure is only a result.
  f.SetReportFailures(false);
  EXPECT_FALSE(f.Write("abc", 3));
  EXPECT_EQ(out.boxes.size(), 1u);
}

TEST(DiskFile, SeekErrorsThrow2) {
  TempFolder dir;
  RecordingOutput out;
  ErrorReporter r(&out);
  DiskFile f(r);
  ASSERT_FALSE(f.Open(dir.Name(u"missing.bin")));
  EXPECT_TRUE(f.Seek(10, kSeekBegin));  // a closed file seeks successfully
  try {
    (void)f.Tell();
    FAIL() << "no throw";
  } catch (const QalExit& e) {
    EXPECT_EQ(e.code, 2u);
  }
  EXPECT_EQ(r.ExitCode(), 2u);

  dir.WriteFile(u"d.bin", "12345");
  ErrorReporter r2(&out);
  DiskFile g(r2);
  ASSERT_TRUE(g.Open(dir.Name(u"d.bin")));
  EXPECT_THROW(g.Seek(-10, kSeekCurrent), QalExit);  // before the start of the file
  EXPECT_EQ(r2.ExitCode(), 2u);
  g.SetReportFailures(false);
  EXPECT_FALSE(g.Seek(-10, kSeekEnd));
}

TEST(DiskFile, SetTimesAndSetEnd) {
  TempFolder dir;
  ErrorReporter r;
  FoundFile before, after;
  {
    DiskFile f(r);
    ASSERT_TRUE(f.Create(dir.Name(u"t.bin"), kCreateWriteOnly | kCreateShareRead));
    ASSERT_TRUE(f.Write("0123456789", 10));
    ASSERT_TRUE(f.Seek(4, kSeekBegin));
    ASSERT_TRUE(f.SetEnd());
    EXPECT_TRUE(f.SetTimes(kSomeTime, kSomeTime - kSecond, kSomeTime + kSecond));
    ASSERT_TRUE(f.Close());
  }
  // Reading the contents would move the access time, so the times are checked first.
  ASSERT_TRUE(LookUpName(dir.Name(u"t.bin"), before));
  EXPECT_EQ(before.size, 4u);
  EXPECT_EQ(before.modificationTime, kSomeTime);
  EXPECT_EQ(before.accessTime, kSomeTime + kSecond);
  {
    DiskFile f(r);  // all three times 0: one call that changes nothing
    ASSERT_TRUE(f.Open(dir.Name(u"t.bin"), kOpenUpdate));
    EXPECT_TRUE(f.SetTimes(0, 0, 0));
    ASSERT_TRUE(f.Close());
  }
  ASSERT_TRUE(LookUpName(dir.Name(u"t.bin"), after));
  EXPECT_EQ(after.modificationTime, kSomeTime);
  EXPECT_EQ(after.accessTime, kSomeTime + kSecond);
  EXPECT_EQ(dir.ReadFile(u"t.bin"), "0123");
}

TEST(DiskFile, OpenTakesOnlyRegularFiles) {
  TempFolder dir;
  ErrorReporter r;
  dir.WriteFile(u"plain.bin", "data");
  std::filesystem::create_directories(dir.path() / "folder");
#ifdef _WIN32
  const std::u16string device = u"NUL";
#else
  const std::u16string device = u"/dev/null";
  // A FIFO without a writer: the open must not wait for one.
  const bool fifo = std::system(("mkfifo '" + (dir.path() / "fifo").string() + "'").c_str()) == 0;
  if (fifo) {
    DiskFile f(r);
    EXPECT_FALSE(f.Open(dir.Name(u"fifo"), 0));
  }
#endif
  for (const std::u16string& name : {device, dir.Name(u"folder")}) {
    DiskFile f(r);
    EXPECT_FALSE(f.Open(name, 0)) << std::filesystem::path(name).string();
    EXPECT_FALSE(f.IsOpened());
  }
  DiskFile f(r);
  ASSERT_TRUE(f.Open(dir.Name(u"plain.bin"), 0));
  char buffer[8];
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(r.ExitCode(), 0u);
}

#ifdef _WIN32
TEST(DiskFile, TrailingDotNameKeepsItsDot) {
  TempFolder dir;
  ErrorReporter r;
  DiskFile f(r);
  const std::u16string name = dir.Name(u"name.");
  ASSERT_TRUE(f.Create(std::u16string(name), kCreateWriteOnly));
  ASSERT_TRUE(f.Write("x", 1));
  ASSERT_TRUE(f.Close());
  MaskSearch search(dir.Name(u"*"));
  FoundFile found;
  std::vector<std::u16string> names;
  while (search.Next(found)) names.emplace_back(found.Name().substr(found.Name().rfind(u'\\') + 1));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"name.");
  EXPECT_FALSE(PathExists(dir.Name(u"name")));
  DiskFile g(r);
  ASSERT_TRUE(g.Create(std::u16string(name), kCreateWriteOnly));
  EXPECT_TRUE(g.Delete());  // deleted through the extended form too
  EXPECT_FALSE(LookUpName(name, found));
}
#endif

}  // namespace
}  // namespace tobrix
