// error_reporter_test.cpp - exit-code precedence, the status-to-exit-code table, and the
// numbered messages as the front end receives them (lines, counts and message boxes).
#include <gtest/gtest.h>

#include "engine/error_reporter.h"
#include "engine/system_error.h"
#include "files_test_support.h"

namespace tobrix {
namespace {

using test::RecordingOutput;

// Narrows every UTF-16 unit to one char instead of encoding it, so only ASCII text comes through
// intact. That is enough for the ASCII lines compared here and gives readable output when a check
// fails.
std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(ErrorReporter, SetErrorCodePrecedence) {
  struct Case {
    std::uint32_t before, code, after;
  };
  // In these rows 1 and 255 take hold only over 0, and 2 only over 0 and 1. The remaining codes
  // replace whatever was recorded, and 0 does so too: 9 then 0 ends as 0.
  const Case cases[] = {
      {0, 1, 1},   {3, 1, 3},     {2, 1, 2},       // a warning never hides an error
      {0, 255, 255}, {6, 255, 6}, {1, 255, 1},     // nor does a cancel
      {0, 2, 2},   {1, 2, 2},     {3, 2, 3},       // fatal never replaces a specific code
      {12, 2, 12}, {3, 12, 12},   {12, 3, 3},      // specific codes replace each other
      {255, 5, 5}, {1, 8, 8},     {9, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorReporter r;
    r.AssignErrorCode(c.before);
    r.SetErrorCode(c.code);
    EXPECT_EQ(r.ExitCode(), c.after) << c.before << " then " << c.code;
  }
}

TEST(ErrorReporter, ExitRecordsAndThrows) {
  ErrorReporter r;
  r.AssignErrorCode(3);
  try {
    r.Exit(2);
    FAIL() << "Exit returned";
  } catch (const QalExit& e) {
    // The exception carries the code given to Exit, while the recorded code still follows the
    // precedence rules. Here 2 is thrown, but the recorded 3 stays because 2 does not replace a
    // specific code.
    EXPECT_EQ(e.code, 2u);
  }
  EXPECT_EQ(r.ExitCode(), 3u);
}

TEST(ErrorReporter, ExitCodeForStatusTable) {
  // Several statuses share one exit code, and the raw numbers 4, 100 and -1 end as 1, so an
  // unlisted status is expected to count as a warning and not as success.
  const std::pair<ZipStatus, std::uint32_t> cases[] = {
      {kZipOk, 0},   {kZipWarning, 1},       {kZipError, 3},     {kZipBadError, 3},
      {kZipMemoryError, 8}, {kZipNoArchive, 6}, {kZipNoEntries, 1}, {kZipEndOfData, 1},
      {kZipCreateError, 9}, {kZipIsFolder, 6}, {kZipOnlyUnsupported, 1}, {4, 1}, {100, 1}, {-1, 1},
  };
  for (auto [status, code] : cases) EXPECT_EQ(ExitCodeForStatus(status), code) << status;
}

// The engine's typical sequences of reports end with the documented exit codes.
TEST(ErrorReporter, ReportSequencesEndWithTheRightCode) {
  {
    ErrorReporter r;
    r.ReportArchiveCorrupt(u"a.zip");  // local header not found: 3
    r.RecordReadError(u"a.zip");       // then a read error: 12
    EXPECT_EQ(r.ExitCode(), 12u);
    r.ReportUnknownMethod(u"a.zip", u"x");  // unknown method only lifts 0 and 1
    EXPECT_EQ(r.ExitCode(), 12u);
  }
  {
    ErrorReporter r;
    SetLastSystemError(0);
    // The later specific code wins, whichever was more precise: 6 is recorded first and the
    // closing report turns it into 3.
    r.ReportOpenError(u"", u"a.z01");  // 6, then the closing "archive is corrupt": 3
    r.ReportArchiveCorrupt(u"a.zip");
    EXPECT_EQ(r.ExitCode(), 3u);
  }
  {
    ErrorReporter r;
    // Starting from 1 lets the close error raise the code to 2. The create error then replaces 2
    // with 9, and the second close error can no longer lower it.
    r.SetErrorCode(1);
    r.ReportCloseError(u"f");
    EXPECT_EQ(r.ExitCode(), 2u);
    r.ReportCreateError(u"a.zip", u"f");
    EXPECT_EQ(r.ExitCode(), 9u);
    r.ReportCloseError(u"f");
    EXPECT_EQ(r.ExitCode(), 9u);
  }
}

TEST(ErrorReporter, MessageTableLines) {
  struct Case {
    int code;
    const char16_t* line;  // nullptr: no line written
  };
  // The expected lines are the format texts of RecordingOutput::LocalString with the arguments
  // filled in. Message 8, for example, gives "Cannot open %s" with x.txt, and message 34 also
  // appends a colon and the third argument.
  const Case cases[] = {
      {0, u"system line"},
      {1, u"system line"},
      {3, u"Checksum error in x.txt"},
      {4, u"Checksum error in the encrypted file x.txt. Corrupt file or wrong password."},
      {7, u"Not enough memory"},
      {8, u"Cannot open x.txt"},
      {9, u"Cannot create x.txt"},
      {10, u"File close error"},
      {11, nullptr},
      {13, u"Write error in the file x.txt"},
      {20, u"Cannot create folder x.txt"},
      {25, u"The archive is corrupt"},
      {28, u"The file \"x.txt\" header is corrupt"},
      {33, u"Unknown method in x.txt"},
      {34, u"Unknown encryption method in x.txt: AES-0017"},
      {58, u"The archive comment is corrupt"},
      {68, nullptr},
      {999, nullptr},
  };
  for (const Case& c : cases) {
    RecordingOutput out;
    ErrorReporter r(&out);
    EngineMessage m;
    m.code = c.code;
    // Messages 0 and 1 carry their finished text in the first argument. The other rows put the
    // archive name there, and since no expected line contains a.zip, a mix-up of the first two
    // arguments would show.
    m.args[0] = c.code <= 1 ? u"system line" : u"a.zip";
    m.args[1] = u"x.txt";
    m.args[2] = u"AES-0017";
    r.ShowEngineMessage(m);
    if (c.line == nullptr) {
      EXPECT_TRUE(out.lines.empty()) << "message " << c.code;
    } else {
      // The size must be asserted before lines[0] is read. A failed ASSERT leaves the whole test,
      // so later rows are then not run.
      ASSERT_EQ(out.lines.size(), 1u) << "message " << c.code;
      EXPECT_EQ(Utf8(out.lines[0]), Utf8(c.line)) << "message " << c.code;
    }
    EXPECT_EQ(out.counted, 0);
    EXPECT_TRUE(out.boxes.empty());
  }
}

TEST(ErrorReporter, MessageTwoOnlyCounts) {
  RecordingOutput out;
  ErrorReporter r(&out);
  EngineMessage m;
  m.code = 2;
  r.ShowEngineMessage(m);
  EXPECT_EQ(out.counted, 1);
  EXPECT_TRUE(out.lines.empty());
}

TEST(ErrorReporter, WrongPasswordBox) {
  for (bool withName : {true, false}) {
    RecordingOutput out;
    ErrorReporter r(&out);
    EngineMessage m;
    m.code = 132;
    // Without a name the second argument stays empty, and the reporter must choose the general
    // text instead of formatting an empty name into the other one. The password is forgotten once
    // in both cases.
    if (withName) m.args[1] = u"secret.txt";
    r.ShowEngineMessage(m);
    EXPECT_EQ(out.forgotten, 1);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].text, withName ? u"Incorrect password for secret.txt" : u"The specified password is incorrect.");
    EXPECT_EQ(out.boxes[0].caption, u"Error");
    EXPECT_EQ(out.boxes[0].flags, 0u);
    EXPECT_TRUE(out.lines.empty());
  }
}

TEST(ErrorReporter, SystemTextIsSplitIntoLines) {
  RecordingOutput out;
  ErrorReporter r(&out);
  // Carriage return and line feed each end a line, alone or together, and a run of them yields no
  // empty lines. The five breaks before "third" therefore count as one, and four lines remain.
  r.ReportSystemErrorText(u"first line\r\nsecond line\r\n\r\n\nthird\rfourth");
  const std::vector<std::u16string> expected = {u"first line", u"second line", u"third", u"fourth"};
  EXPECT_EQ(out.lines, expected);
  r.ReportSystemErrorText(u"");
  EXPECT_EQ(out.lines.size(), 4u);
}

TEST(ErrorReporter, SystemErrorUsesTheLastErrorAndKeepsIt) {
  RecordingOutput out;
  ErrorReporter r(&out);
  SetLastSystemError(0);
  r.ReportSystemError();
  EXPECT_TRUE(out.lines.empty());  // code 0: nothing

  // The number for a missing file differs between platforms, so it is looked up by kind instead of
  // being written out.
  const std::uint32_t code = SystemErrorOfKind(SystemErrorKind::kFileNotFound);
  const std::u16string text = SystemErrorText(code);
  ASSERT_FALSE(text.empty());
  SetLastSystemError(code);
  r.ReportSystemError();
  EXPECT_FALSE(out.lines.empty());
  // The line is searched for inside the system text, not compared with it, because splitting may
  // have removed line breaks or left further lines.
  EXPECT_NE(text.find(out.lines[0]), std::u16string::npos);
  // Reporting must leave the last error as it found it, so that a caller can still examine it
  // afterwards.
  EXPECT_EQ(GetLastSystemError(), code);
}

TEST(ErrorReporter, ReportTextFormatsAndNeverReadsMissingArguments) {
  RecordingOutput out;
  ErrorReporter r(&out);
  SetLastSystemError(0);
  r.ReportArrayLimit(4096);
  // Three conversions meet one argument. The missing two become empty text, but the spaces between
  // them stay, hence the two blanks after "one".
  r.ReportText(u"from a text file: %s %d %s", {u"one"});
  // The terminator takes one place of the buffer, so 1,023 of the 3,000 characters remain.
  r.ReportText(std::u16string(3000, u'x'));
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[0], u"Maximum allowed array size (4096) is exceeded");
  EXPECT_EQ(out.lines[1], u"from a text file: one  ");
  EXPECT_EQ(out.lines[2].size(), 1023u);  // cut to the 1,024-character buffer
  EXPECT_EQ(r.ExitCode(), 0u);
}

TEST(ErrorReporter, RaisingOperationsThrowTheirCodes) {
  struct Case {
    void (*raise)(ErrorReporter&);
    std::uint32_t thrown, recorded;
    const char16_t* firstLine;
  };
  // Lambdas without captures convert to plain function pointers, which lets the table hold one
  // raising call per row.
  const Case cases[] = {
      {[](ErrorReporter& r) { r.RaiseWriteError({}, u"out.bin"); }, 5, 5, u"Write error in the file out.bin"},
      {[](ErrorReporter& r) { r.RaiseSeekError(u"out.bin"); }, 2, 2, nullptr},
      {[](ErrorReporter& r) { r.RaiseMemoryError(); }, 8, 8, u"Not enough memory"},
      {[](ErrorReporter& r) { r.RaiseProtectionFailure(u"CryptProtectMemory failed"); }, 2, 2,
       u"CryptProtectMemory failed"},
  };
  for (const Case& c : cases) {
    RecordingOutput out;
    ErrorReporter r(&out);
    SetLastSystemError(0);
    try {
      c.raise(r);
      // ADD_FAILURE notes the failure and goes on, so the remaining rows still run; FAIL would
      // leave the test here.
      ADD_FAILURE() << "did not throw";
    } catch (const QalExit& e) {
      EXPECT_EQ(e.code, c.thrown);
    }
    EXPECT_EQ(r.ExitCode(), c.recorded);
    if (c.firstLine == nullptr) {
      EXPECT_TRUE(out.lines.empty());  // message 11 has no text
    } else {
      ASSERT_FALSE(out.lines.empty());
      EXPECT_EQ(out.lines[0], c.firstLine);
    }
  }
}

TEST(ErrorReporter, OpenErrorCancelCheck) {
  RecordingOutput out;
  ErrorReporter r(&out);
  // The reporter can add the system's own text after its message. With the last error at 0 there
  // is none, so exactly one line is expected.
  SetLastSystemError(0);
  r.ReportOpenError(u"a.zip", u"a.z01");
  EXPECT_EQ(out.pumped, 1);
  EXPECT_EQ(r.ExitCode(), 6u);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], u"Cannot open a.z01");

  out.cancel = true;
  try {
    // The same call now throws 255 because a cancel is requested. The exception code and the
    // recorded code differ again, as the 6 from the first call stays.
    r.ReportOpenError(u"a.zip", u"a.z02");
    FAIL() << "no cancel";
  } catch (const QalExit& e) {
    EXPECT_EQ(e.code, 255u);
  }
  EXPECT_EQ(r.ExitCode(), 6u);  // 255 never replaces a recorded code
}

TEST(ErrorReporter, AskRetryWriteBoxAndLastError) {
  const std::uint32_t code = SystemErrorOfKind(SystemErrorKind::kDiskFull);
  const std::u16string systemText = SystemErrorText(code);
  // Only the answer 4 makes AskRetryWrite return true; 2 stands for the cancel answer.
  for (int answer : {4, 2}) {
    RecordingOutput out;
    out.boxAnswers = {answer};
    ErrorReporter r(&out);
    SetLastSystemError(code);
    EXPECT_EQ(r.AskRetryWrite(u"big.bin"), answer == 4);
    EXPECT_EQ(GetLastSystemError(), code);
    ASSERT_EQ(out.boxes.size(), 1u);
    const std::u16string expected =
        u"Write error in the file big.bin" + (systemText.empty() ? u"" : u"\r\n" + systemText.substr(0, 512));
    EXPECT_EQ(out.boxes[0].text, expected);
    EXPECT_EQ(out.boxes[0].caption, u"Error");
    EXPECT_EQ(out.boxes[0].flags, 0x35u);
    // Fails only when the system has a text for the code and no line was written.
    EXPECT_FALSE(out.lines.empty() && !systemText.empty());  // the system text came first as lines
    // Asking is not yet a failure, so no exit code is recorded, even when the answer is cancel.
    EXPECT_EQ(r.ExitCode(), 0u);
  }
}

TEST(ErrorReporter, NoOutputStillRecordsCodes) {
  ErrorReporter r;
  SetLastSystemError(0);
  r.ReportCreateError(u"a.zip", u"f");
  EXPECT_EQ(r.ExitCode(), 9u);
  // Without an output nobody can answer the box, and the question then counts as refused, so a
  // caller that loops on a true result stops.
  EXPECT_FALSE(r.AskRetryWrite(u"f"));
}

}  // namespace
}  // namespace tobrix
