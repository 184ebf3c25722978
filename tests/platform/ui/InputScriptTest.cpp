/*
 * Gives scripts to ParseInputScript as text and to ReadInputScript as files, then compares the
 * steps or the message that come back. A step is a frame number, a word for the action and its
 * arguments, and the steps keep the order of the text. Failure is a false result with a reason,
 * which begins with the line number for a bad step and with the path for a file that is refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/ui/InputScript.h"
#include "tests/support/TempFolder.h"

namespace {

using kvr::ui::InputStep;
using Kind = InputStep::Kind;

TEST(InputScriptTest, ReadsEveryKindOfStepInOrder) {
  std::vector<InputStep> steps;
  std::string why;
  // The text mixes in what must not disturb the steps: a title, an empty line, a comment after a
  // step and a carriage return at the end. Frame 90 appears twice, since steps may share a frame.
  ASSERT_TRUE(
      kvr::ui::ParseInputScript("# the title\n"
                                "5 click 320 230\n"
                                "\n"
                                "90 key 13   # Enter\n"
                                "90 hold 0x11\n"
                                "120 release 17\n"
                                "130 rclick 1 -2\n"
                                "140 wheel up\n"
                                "141 wheel down\n"
                                "150 move 10 20\r\n",
                                steps, why))
      << why;
  const struct {
    int64_t frame;
    Kind kind;
    int32_t code, x, y, line;
  } expected[] = {
      {5, Kind::kClick, 0, 320, 230, 2},     {90, Kind::kKey, 13, 0, 0, 4},
      {90, Kind::kHold, 17, 0, 0, 5},        {120, Kind::kRelease, 17, 0, 0, 6},
      {130, Kind::kRightClick, 0, 1, -2, 7}, {140, Kind::kWheel, 1, 0, 0, 8},
      {141, Kind::kWheel, -1, 0, 0, 9},      {150, Kind::kMove, 0, 10, 20, 10},
  };
  // Must stop the test on a mismatch, or the loop could index past the end of expected.
  ASSERT_EQ(steps.size(), std::size(expected));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].frame, expected[i].frame);
    EXPECT_EQ(steps[i].kind, expected[i].kind);
    EXPECT_EQ(steps[i].code, expected[i].code);
    EXPECT_EQ(steps[i].x, expected[i].x);
    EXPECT_EQ(steps[i].y, expected[i].y);
    EXPECT_EQ(steps[i].sourceLine, expected[i].line);
  }
}

TEST(InputScriptTest, NamesTheLineAndTheFaultOfABadStep) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"5 press 13", "line 1: unknown step 'press'"},
      {"x key 13", "line 1: a step is a frame number"},
      {"-1 key 13", "line 1: a step is a frame number"},
      {"5 key", "line 1: key takes one key"},
      {"5 key 256", "line 1: key takes one key"},
      {"5 key NoSuchKey", "line 1: key takes one key"},
      {"5 hold F13", "line 1: hold takes one key"},
      {"5 click 3", "line 1: click takes the x and y"},
      {"5 wheel left", "line 1: wheel takes up or down"},
      {"# fine\n9 key 13\n8 key 13", "line 3: frame 8 comes before the frame of the step above"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<InputStep> steps;
    std::string why;
    EXPECT_FALSE(kvr::ui::ParseInputScript(c.text, steps, why));
    // rfind from position 0 asks whether the message starts with the given text; more may follow
    // it.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
  std::vector<InputStep> steps;
  std::string why;
  EXPECT_FALSE(kvr::ui::ReadInputScript("/nonexistent/play.txt", steps, why));
  EXPECT_EQ(why, "/nonexistent/play.txt: cannot be read");
}

// A word the file gets wrong is repeated in the message only in part, in UTF-8 whatever its
// bytes, so that a wrong file cannot fill the terminal.
TEST(InputScriptTest, RepeatsOnlyTheStartOfAWrongWordInUtf8) {
  // The limit is 32 bytes, and a character is not split to reach it. In the last case 15 letters
  // and five characters of 3 bytes make 30; a sixth would make 33, so the echo stops at 30. Each
  // byte that cannot be shown, a control character included, becomes its own question mark.
  const struct {
    std::string word;
    std::string echoed;
  } cases[] = {
      {std::string(4 << 20, 'x'), std::string(32, 'x') + "..."},
      {"pr\xff\x01ss", "pr??ss"},
      {"押す", "押す"},
      {"\xe6\x8a", "??"},  // a character cut short
      {std::string(15, 'a') + "押す押す押す押す", std::string(15, 'a') + "押す押す押..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.echoed);
    std::vector<InputStep> steps;
    std::string why;
    EXPECT_FALSE(kvr::ui::ParseInputScript("5 " + c.word + " 13\n", steps, why));
    EXPECT_EQ(why, "line 1: unknown step '" + c.echoed + "'");
  }
}

// Only a regular file of a person's size is read: a folder, a device or a file too large for
// steps is refused, with the file's name and the reason.
TEST(InputScriptTest, RefusesWhatIsNoFileOfStepsNamingItAndWhy) {
  TempFolder folder;
  const std::string large = folder / "large.txt";
  // One byte over the limit of 1048576. The content is a single long comment, so only its size can
  // be the reason for the refusal. The unnamed stream closes at the end of the statement, which
  // puts the whole file in place before it is read.
  std::ofstream(large, std::ios::binary) << std::string((1 << 20) + 1, '#');
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {folder.Path(), "is a folder, not a file of steps"},
      {"/dev/zero", "is not a regular file (a device, pipe or socket cannot hold steps)"},
      {large, "is larger than 1 MB, too large for steps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<InputStep> steps;
    std::string why;
    EXPECT_FALSE(kvr::ui::ReadInputScript(c.path, steps, why));
    EXPECT_EQ(why, c.path + ": " + c.why);
  }
}

}  // namespace
