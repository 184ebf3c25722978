#include <gtest/gtest.h>

#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ProcessLauncher.h"
#include "pmx47/base/Process.h"

namespace {

TEST(ProcessTest, SplitArgumentsFollowsTheWindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a   b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},  // backslashes alone are literal
      {"\"a\\\"b\"", {"a\"b"}},             // \" is a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},        // \\" is a backslash, then the quote
      {"\"a\"\"b\"", {"a\"b"}},             // a doubled quote inside quotes
      {"x\"y z\"w", {"xy zw"}},
      {"\"unterminated  text", {"unterminated  text"}},
      {"$(rm -rf /);`id`|x", {"$(rm", "-rf", "/);`id`|x"}},  // no shell syntax
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Process::SplitArguments(c.line), c.args);
  }
}

TEST(ProcessTest, JoinArgumentsGivesBackWhatSplitArgumentsReads) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"kvr", "game", "-x"},
      {"my game", ""},
      {"a\"b", "a\\", "a\\\"b c", "x\\y"},
      {"\t", "trailing\\\\"},
  };
  for (const auto& arguments : lists) {
    const std::string line = Process::JoinArguments(arguments);
    EXPECT_EQ(Process::SplitArguments(line), arguments) << line;
  }
  // Arguments without blanks or quotes stand as they are.
  EXPECT_EQ(Process::JoinArguments({"/opt/kvr", "my game", "--headless", "a\\b"}),
            "/opt/kvr \"my game\" --headless a\\b");
  // The scripts read it as engine text.
  const char* const argv[] = {"/opt/kvr", "ゲーム"};
  EXPECT_EQ(Process::ProcessCommandLine(2, argv), "/opt/kvr " + os::Utf8ToCp932("ゲーム").value());
}

TEST(ProcessTest, StartPassesTheArgumentTextAloneAndDefaultsTheFolder) {
  os::RecordingProcessLauncher launcher;
  Process process(launcher);
  EXPECT_FALSE(process.Wait(0));  // nothing started
  // Relative names start in the game folder, which need not exist to be named.
  os::PathResolver::Instance().SetGameFolder("/no/such/game");
  const std::string so = os::Utf8ToCp932("ソ").value();
  ASSERT_TRUE(process.Start("x\\" + so + "\\prog.exe", "-a \"b c\"", ""));
  ASSERT_TRUE(process.Start("prog", "", ""));
  ASSERT_TRUE(process.Start("\\prog", "", ""));
  ASSERT_TRUE(process.Start("x\\prog", "", "work\\dir"));
  os::PathResolver::Instance().SetGameFolder({});
  ASSERT_EQ(launcher.requests.size(), 4u);
  EXPECT_EQ(launcher.requests[0].program, "/no/such/game/x/ソ/prog.exe");
  EXPECT_EQ(launcher.requests[0].arguments, (std::vector<std::string>{"-a", "b c"}));
  // The 0x5C trail byte is kept.
  EXPECT_EQ(launcher.requests[0].workingFolder, "/no/such/game/x/ソ");
  EXPECT_EQ(launcher.requests[1].program, "/no/such/game/prog");
  EXPECT_EQ(launcher.requests[1].workingFolder, "/no/such/game");  // no folder: the game's
  EXPECT_EQ(launcher.requests[2].workingFolder, "/");
  EXPECT_EQ(launcher.requests[3].workingFolder, "/no/such/game/work/dir");
  EXPECT_TRUE(process.Wait(100));

  launcher.succeed = false;
  EXPECT_FALSE(process.Start("missing.exe", "", ""));
}

TEST(ProcessTest, RunsARealProgramAndWaitsForIt) {
  Process process;
  ASSERT_TRUE(process.Start("/bin/sh", "-c \"exit 0\"", ""));
  EXPECT_TRUE(process.Wait(10000));
  EXPECT_TRUE(process.Wait(0));  // stays ended
  Process missing;
  EXPECT_FALSE(missing.Start("/no/such/program.exe", "", ""));
  EXPECT_FALSE(missing.Wait(0));
}

}  // namespace
