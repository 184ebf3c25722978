/*
 * Raises runtime errors on purpose and checks where they show up: the message box, standard error
 * and the report Debug/err.txt in the game folder. ReportRuntimeError formats the message, asks
 * through the runtime's box host and returns true when the player goes on; otherwise it tries to
 * write the report. Tests put a scripted host in place to choose the answer and look at its boxes
 * afterwards. The error inside a call chain ends the process, so it runs in a child and the parent
 * reads the file left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/RuntimeError.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using namespace testimage;

std::string Sjis(std::string_view utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

class RuntimeErrorTest : public ScriptTest {
 protected:
  // Binary mode keeps the CP932 bytes and the \r\n pairs as written. A missing file gives an empty
  // string.
  std::string ReadReport() {
    std::ifstream f(folder / "Debug" / "err.txt", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
  }
  // outer.spt (line 2) calls middle.spt (line 2) calls inner.spt, whose line-7 statement takes
  // the remainder of 7 by 0.
  void AddFailingChain() {
    Image inner;
    inner.Add(spt::op::Parameters);
    inner.Add(spt::op::Expression, {Int(7), Int(0), O(Op::Remainder)}).line = 7;
    AddScript("inner.spt", inner);
    for (const char* name : {"middle.spt", "outer.spt"}) {
      Image img;
      img.Add(spt::op::Parameters);
      img.Add(spt::op::Call, {},
              {{Str(std::string(name) == "outer.spt" ? "middle.spt" : "inner.spt")}, {Int(0)}});
      AddScript(name, img);
    }
  }
};

TEST_F(RuntimeErrorTest, ReportBytesListTheCallStackOutermostFirst) {
  AddFailingChain();
  EXPECT_EXIT(RunScript("outer.spt"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("Integer Divide by Zero"));
  const std::string message = "Integer Divide by Zero\r\n" + Sjis("スクリプト名:") +
                              "inner.spt\r\n" + Sjis("ライン:") + "7\r\n";
  std::string expected =
      Sjis("□Error Message") + "\r\n" + message + "\r\n" + Sjis("□Call Stack Info");
  for (auto [name, line] : {std::pair{"outer.spt", "2"}, {"middle.spt", "2"}, {"inner.spt", "7"}})
    expected += "\r\n" + Sjis("スクリプト名:") + name + "\r\n" + Sjis("ライン:") + line + "\r\n";
  EXPECT_EQ(ReadReport(), expected);
}

// Whatever the box answers, the error is printed on stderr; the report is written unless the
// player goes on.
TEST_F(RuntimeErrorTest, BoxOffersToContinueOnlyAfterStartUpWithTheOptionAndGoingOnKeepsNoReport) {
  // The answer Yes counts only when start-up is complete and the option is set. In the first two
  // cases the box has just an OK button, and a scripted Yes does not let the run go on.
  struct {
    bool startupComplete, option;
    int answer;
    bool continued;
    uint32_t type;
  } cases[] = {
      {false, true, box::kIdYes, false, box::kOk | box::kIconError},
      {true, false, box::kIdYes, false, box::kOk | box::kIconError},
      {true, true, box::kIdYes, true, box::kYesNo | box::kIconError},
      {true, true, box::kIdNo, false, box::kYesNo | box::kIconError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startupComplete << c.option << c.answer);
    // A report left by the case before would make the check for a missing file fail.
    std::filesystem::remove_all(folder / "Debug");
    ScriptedMessageBoxHost host;
    host.AddRule({"", "", c.answer});
    Runtime().boxes = &host;
    Runtime().startupComplete = c.startupComplete;
    Runtime().continueAfterError = c.option;
    // A message with a directive of its own is shown as text, never formatted again.
    testing::internal::CaptureStderr();
    // The argument holds %d and %s, and its last two bytes are one CP932 character. Standard error
    // gets it as UTF-8 with the second line indented; the report keeps the bytes and turns the
    // line break into \r\n.
    const bool continued = ReportRuntimeError("%s", "100%d %s\n\x83\x41");  // "ア"
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(continued, c.continued);
    ASSERT_EQ(host.Boxes().size(), 1u);
    const auto shown = host.Boxes()[0];
    EXPECT_EQ(shown.caption, Sjis("ランタイムエラー"));
    EXPECT_EQ(shown.type, c.type);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(shown.text.rfind("100%d %s", 0), 0u);
    EXPECT_EQ(printed.rfind("kvr: runtime error: 100%d %s\n    ア\n", 0), 0u) << printed;
    const std::filesystem::path report = folder / "Debug" / "err.txt";
    if (c.continued) {
      EXPECT_FALSE(std::filesystem::exists(report));
      EXPECT_EQ(printed.find("kvr: error report"), std::string::npos) << printed;
      continue;
    }
    EXPECT_NE(printed.find("kvr: error report: " + report.string()), std::string::npos) << printed;
    ASSERT_TRUE(std::filesystem::exists(report));
    EXPECT_NE(ReadReport().find("100%d %s\r\n\x83\x41"), std::string::npos);
    if (c.option && c.startupComplete) {
      EXPECT_NE(ReadReport().find(Sjis("続行しますか？")), std::string::npos);
    }
  }
}

// The report lies in the game's folder, where a game may have put anything: a link at the report
// or at a temporary name beside it is never followed (the file outside stays as it was), a FIFO
// is never waited on, and a "Debug" that is a link elsewhere gets no report (standard error says
// so).
TEST_F(RuntimeErrorTest, TheReportFollowsNoLinkAndWaitsOnNoFifo) {
  namespace fs = std::filesystem;
  const fs::path debug = folder / "Debug";
  const fs::path outside = folder.string() + "-outside";
  const struct {
    const char* what;
    std::function<void()> put;
    bool written;
  } cases[] = {
      {"link at the report", [&] { fs::create_symlink(outside / "victim.txt", debug / "err.txt"); },
       true},
      {"link at a temporary name",
       [&] { fs::create_symlink(outside / "victim.txt", debug / "err.txt.tmp"); }, true},
      {"FIFO at the report", [&] { ASSERT_EQ(mkfifo((debug / "err.txt").c_str(), 0644), 0); },
       true},
      {"FIFO at a temporary name",
       [&] { ASSERT_EQ(mkfifo((debug / "err.txt.tmp").c_str(), 0644), 0); }, true},
      {"Debug a link", [&] { fs::create_directory_symlink(outside, debug); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all takes away a link itself and not what it points to, so the folder outside is
    // cleared separately.
    fs::remove_all(debug);
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside / "victim.txt") << "victim";
    if (std::string(c.what) != "Debug a link") fs::create_directories(debug);
    c.put();
    ScriptedMessageBoxHost host;
    host.AddRule({"", "", box::kIdOk});
    Runtime().boxes = &host;
    testing::internal::CaptureStderr();
    (void)ReportRuntimeError("%s", "hostile");
    const std::string printed = testing::internal::GetCapturedStderr();
    // symlink_status looks at the entry itself, so a link or FIFO still in the report's place does
    // not pass as a regular file.
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(debug / "err.txt")), c.written) << printed;
    if (c.written) {
      EXPECT_NE(ReadReport().find("hostile"), std::string::npos);
    } else {
      EXPECT_NE(printed.find("the error report cannot be written"), std::string::npos) << printed;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) {
      names.push_back(entry.path().filename().string());
    }
    // One name here and the old text below show that nothing was created, replaced or emptied
    // through a link.
    EXPECT_EQ(names, std::vector<std::string>{"victim.txt"});
    std::ifstream victim(outside / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
  }
  fs::remove_all(outside);
}

TEST_F(RuntimeErrorTest, ArgumentRangeMessageAndCheck) {
  // The range takes in the lower bound and leaves out the upper: with 0 and 10, 9 passes while 10
  // and -1 fail. The last argument is the argument's number for the message.
  EXPECT_TRUE(CheckArgumentRange(0, 10, 9, 1));
  Runtime().startupComplete = true;
  // With continuing allowed and Yes as the answer, a failed check returns false instead of ending
  // the process.
  Runtime().continueAfterError = true;
  boxes.AddRule({"", "", box::kIdYes});
  EXPECT_FALSE(CheckArgumentRange(0, 10, 10, 2));
  EXPECT_FALSE(CheckArgumentRange(0, 10, -1, 3));
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(
      shown[0].text.rfind(Sjis("2 番目の引数は設定範囲を超えています。\n値は 0 以上 10 未満で設定"
                               "しなくてはいけません。\n現在の値は 10 です。"),
                          0),
      0u);
}

TEST_F(RuntimeErrorTest, ScriptedBoxRulesParse) {
  ScriptedMessageBoxHost host;
  // A rule is an answer, by word or number, and optionally a text to look for. The first fitting
  // rule wins: 確認 gets No although the plain 3 would fit too, and "other" falls through to 3.
  EXPECT_TRUE(host.AddRuleText("no:確認"));
  EXPECT_TRUE(host.AddRuleText("3"));
  EXPECT_FALSE(host.AddRuleText("maybe"));
  EXPECT_EQ(host.ShowMessageBox("x", Sjis("確認"), box::kYesNo), box::kIdNo);
  EXPECT_EQ(host.ShowMessageBox("x", "other", box::kOk), 3);
}

}  // namespace
