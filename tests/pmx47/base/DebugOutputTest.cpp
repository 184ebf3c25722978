/*
 * Checks the text that debug and error output produces and where it goes: the debug sink, the log
 * file, the error box or the exit handler. The fixture installs recording handlers for these
 * process-wide hooks and moves into a private folder, since the log is written relative to the
 * current folder. Tests in which the process ends run in a child process and are judged by its
 * standard error and exit status.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/DebugMessage.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/QueryMilliseconds.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs visible to the comparisons. A file that cannot be opened gives
// an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records every output instead of writing to stderr, showing boxes or exiting; runs each test
// in a fresh current folder.
class DebugOutputTest : public ::testing::Test {
 protected:
  // The handlers capture this fixture, so they may stay installed only while it lives. The folder
  // is named after the test, which keeps tests apart, and is emptied first in case an earlier run
  // left files behind.
  void SetUp() override {
    SetDebugSink([this](std::string_view t) { printed_.emplace_back(t); });
    SetErrorBoxHandler([this](std::string_view c, std::string_view t) {
      boxes_.emplace_back(std::string(c), std::string(t));
    });
    SetExitHandler([this](int code) { exitCodes_.push_back(code); });
    oldFolder_ = fs::current_path();
    folder_ =
        fs::temp_directory_path() /
        ("kvr-debug-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  // The old current folder is restored before the removal, so the process is not left standing in
  // a deleted folder.
  void TearDown() override {
    SetDebugSink(nullptr);
    SetErrorBoxHandler(nullptr);
    SetExitHandler(nullptr);
    fs::current_path(oldFolder_);
    fs::remove_all(folder_);
  }

  std::vector<std::string> printed_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::vector<int> exitCodes_;
  fs::path oldFolder_;
  fs::path folder_;
};

TEST_F(DebugOutputTest, DebugPrintFormatsAndCutsAtTheLimit) {
  DebugPrint("value %d\n", 12);
  DebugPrint(nullptr);
  std::string longText(3000, 'a');
  DebugPrint("%s", longText.c_str());
  // Three calls give two outputs because a null format prints nothing.
  ASSERT_EQ(printed_.size(), 2u);
  EXPECT_EQ(printed_[0], "value 12\n");
  EXPECT_EQ(printed_[1].size(), kDebugPrintLimit);
}

TEST_F(DebugOutputTest, DefaultOutputIsUtf8OnStandardError) {
  SetDebugSink(nullptr);
  SetErrorBoxHandler(nullptr);
  // The second byte of ソ in this code page is 0x5C, the backslash, so the conversion to UTF-8 has
  // to take both bytes as one character.
  const std::string sjis = os::Utf8ToCp932("表示ソ\n").value();
  testing::internal::CaptureStderr();
  DebugPrint("%s", sjis.c_str());
  ShowErrorBox(os::Utf8ToCp932("題").value(), "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "表示ソ\n題: x\n");
}

TEST_F(DebugOutputTest, DebugLogAppendsWithCrLf) {
  DebugLog("one %d\n", 1);
  DebugLog("two\n");
  DebugLog(nullptr);
  EXPECT_EQ(ReadBytes(folder_ / kDebugLogFileName), "one 1\r\ntwo\r\n");
}

TEST_F(DebugOutputTest, FatalErrorShowsTheFileNameAfterTheLastSeparator) {
  // The death of the process is replaced by the recording handler; FatalError then aborts.
  EXPECT_DEATH(
      {
        SetExitHandler(nullptr);
        SetErrorBoxHandler([](std::string_view caption, std::string_view text) {
          // This runs in the child process, whose standard error is what the death test matches.
          // The text is converted because the pattern is written in UTF-8.
          std::fprintf(stderr, "[%s|%s]", os::Cp932ToUtf8Lossy(caption).c_str(),
                       os::Cp932ToUtf8Lossy(text).c_str());
        });
        FatalError("broken",
                   "src\\pmx47\\"
                   "\x95\x5C"
                   "\\effect.cpp",
                   42);
      },
      "\\[致命的なエラー\\|復帰できないエラーが出ました。\nＯＫを押すとプログラムを終了します。\n"
      "ファイル名: effect.cpp\n行数: 42\nbroken\\]");
}

// The process status keeps only the low eight bits of the exit code, so -1 is seen as 255.
TEST_F(DebugOutputTest, FatalErrorExitsWithMinusOne) {
  EXPECT_EXIT(
      {
        SetExitHandler(nullptr);
        SetErrorBoxHandler([](std::string_view, std::string_view text) {
          std::fprintf(stderr, "[%s]", os::Cp932ToUtf8Lossy(text).c_str());
        });
        FatalError("lost", "f.cpp", 1);
      },
      testing::ExitedWithCode(255), "ファイル名: f\\.cpp\n行数: 1\nlost\\]");
}

// The limit applies to the whole box text, headings included: a message of 2000 characters still
// gives 519 bytes. The recording exit handler stays installed here and returns, so FatalError has
// to end the process itself.
TEST_F(DebugOutputTest, FatalErrorTextIsBounded) {
  std::string message(2000, 'm');
  EXPECT_DEATH(
      {
        SetErrorBoxHandler([](std::string_view, std::string_view text) {
          std::fprintf(stderr, "length=%zu", text.size());
        });
        FatalError(message.c_str(), "f.cpp", 1);
      },
      "length=519");
}

TEST_F(DebugOutputTest, DebugMessageComposesByFlags) {
  DebugMessage message;
  message.SetPrefix("P:");
  message.SetTag("<T>");
  message.SetLine(12);
  // The cases show one bit for each part: 0x10000 adds the prefix, 0x20000 the line and 0x40000
  // the tag. The order is fixed as prefix, line, tag, text, so 0x70001 gives all three before
  // "abc".
  struct Case {
    int32_t flags;
    std::string expected;
  } cases[] = {
      {0x20001, "(12)abc"},
      {0x70001, "P:(12)<T>abc"},
      {0x10001, "P:abc"},
      {1, "abc"},
  };
  for (const Case& c : cases) {
    printed_.clear();
    message.SetFlags(c.flags);
    message.SetText("abc");  // no line break: not emitted
    EXPECT_TRUE(printed_.empty());
    message.Emit();
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0], c.expected);
  }
}

TEST_F(DebugOutputTest, DebugMessageSendsToLogFileAndBoxes) {
  DebugMessage message;
  message.SetCaption("cap");
  message.SetFlags(DebugMessage::kToLogFile | DebugMessage::kBox);
  // The text ends in a line break and is therefore emitted at once. The log gets CR LF, while the
  // box receives the text with its plain LF.
  message.PrintfText("n=%d\n", 3);
  message.SetText("more");   // no line break: kept
  message.AppendText("\n");  // now holding a line break: emitted
  EXPECT_TRUE(printed_.empty());
  EXPECT_EQ(ReadBytes(folder_ / "debug.txt"), "n=3\r\nmore\r\n");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0], std::make_pair(std::string("cap"), std::string("n=3\n")));
  EXPECT_TRUE(exitCodes_.empty());

  message.SetFlags(DebugMessage::kBoxAndExit);
  // This text has no line break, yet it is emitted and the exit handler is called. That handler
  // only records -1 and returns, so the output can still be inspected; "pre" and 7 do not appear
  // in it under these flags.
  message.Printf("pre", 7, "%s", "fatal");
  EXPECT_EQ(exitCodes_, std::vector<int>{-1});
  EXPECT_EQ(message.Output(), "fatal");
}

TEST_F(DebugOutputTest, QueryMillisecondsReadsTheCurrentClock) {
  os::ManualClock clock(1'500'000);  // 1.5 ms
  os::SetCurrentClock(&clock);
  EXPECT_DOUBLE_EQ(QueryMilliseconds(), 1.5);
  clock.AdvanceMilliseconds(2000);
  EXPECT_DOUBLE_EQ(QueryMilliseconds(), 2001.5);
  // The clock is a local object, so it must be unregistered before it goes out of scope.
  os::SetCurrentClock(nullptr);
}

}  // namespace
