// A statement's next offset of 0 means the statement after it, as 1 does: a switch without a
// matching case or a default, and any statement whose stored offset is 0 (a script written with
// one, or a damaged one), goes on instead of running itself for ever.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/engine/shell/headless/HeadlessGame.h"

namespace {

class NextOffsetRunTest : public HeadlessGame {};

// Each statement moves by an offset of 0 while k is 9: the script goes on with "return 5" right
// after it. The statements with arguments (args(0)) are run by their command; those without, by
// the run loop's own forms. One game calls every case in turn and ends with 100 + the number of
// the first case that went elsewhere (124 when one ran on for ever).
TEST_F(NextOffsetRunTest, AnOffsetOf0GoesOnWithTheFollowingStatement) {
  const struct {
    const char* what;
    const char* statement;
  } cases[] = {
      {"switch with no matching case and no default", "switch (k) { case 3: three }"},
      {"the matching case's offset 0", "switch (k) { case 9: +0  case 3: three }"},
      {"the default's offset 0", "switch (k) { case 3: three  default: +0 }"},
      {"goto 0", "goto +0"},
      {"Jump by its command", "Jump args(0)"},
      {"If failing", "If expr(k == 3)"},
      {"If failing, by its command", "If expr(k == 3) args(0)"},
      {"IfAny failing", "IfAny expr(k == 3)"},
      {"IfAny failing, by its command", "IfAny expr(k == 3) args(0)"},
      {"BoolIf failing", "BoolIf expr(k == 3)"},
      {"BoolIf failing, by its command", "BoolIf expr(k == 3) args(0)"},
  };
  std::string main;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "c" + std::to_string(i) + ".spt";
    Assemble(name,
             std::string("int k\nk = 9\n") + cases[i].statement + "\nreturn 5\nthree:\nreturn 3\n");
    main += "call(\"" + name + "\")()\nPushResults\nif (ResultInt != 5) { return " +
            std::to_string(100 + i) + " }\n";
  }
  Assemble("main.spt", main + "return 5\n");
  const int status = Run("--timeout-ms 10000 " + game.string() + " main.spt");
  EXPECT_EQ(status, 5) << (status >= 100 && status < 100 + static_cast<int>(std::size(cases))
                               ? cases[status - 100].what
                               : "")
                       << "\n"
                       << log;
}

// The switch's own fallbacks are kept: a matching case wins over a default before it, a default
// over the next offset, and the next offset is taken when neither is there. The game returns
// the four answers as the digits of one number.
TEST_F(NextOffsetRunTest, ASwitchTakesItsCaseElseItsDefaultElseItsNextOffset) {
  Assemble("pick.spt",
           "param int k\n"
           "switch (k) { default: six  case 3: three  case 4: four }\n"
           "return 5\nthree:\nreturn 3\nfour:\nreturn 4\nsix:\nreturn 6\n");
  Assemble("next.spt",
           "int k\nk = 9\nswitch (k) { case 3: three } -> six\n"
           "return 5\nthree:\nreturn 3\nsix:\nreturn 6\n");
  Assemble("main.spt",
           "call(\"pick.spt\")(3)\nPushResults\ntotal = ResultInt\n"
           "call(\"pick.spt\")(4)\nPushResults\ntotal = total * 10 + ResultInt\n"
           "call(\"pick.spt\")(9)\nPushResults\ntotal = total * 10 + ResultInt\n"
           "call(\"next.spt\")()\nPushResults\ntotal = total * 10 + ResultInt\n"
           "return 0\n");
  EXPECT_EQ(Run("--timeout-ms 10000 --dump-globals " + game.string() + " main.spt"), 0) << log;
  EXPECT_NE(output.find("total[0]=3466"), std::string::npos) << output;
}

}  // namespace
