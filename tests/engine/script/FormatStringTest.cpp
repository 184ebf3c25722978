/*
 * Runs Script::FormatString over argument lists whose first entry is the format text and checks
 * the resulting string. Each directive takes the next argument, and a piece whose argument is a
 * sprite is dropped. The builders make temporary arguments of one type, while the timer and sprite
 * arguments refer to objects the test owns.
 */
#include <gtest/gtest.h>

#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using VT = spt::ValueType;

// Like the builders below, fills the field for one type and then marks the record as a temporary
// of that type.
ArgumentValue IntArg(int32_t v) {
  ArgumentValue a;
  a.intValue = v;
  a.SetTemporary(VT::Int);
  return a;
}
ArgumentValue BoolArg(bool v) {
  ArgumentValue a;
  a.boolValue = v;
  a.SetTemporary(VT::Bool);
  return a;
}
ArgumentValue FloatArg(float v) {
  ArgumentValue a;
  a.floatValue = v;
  a.SetTemporary(VT::Float);
  return a;
}
ArgumentValue StrArg(std::string v) {
  ArgumentValue a;
  a.stringValue = std::move(v);
  a.SetTemporary(VT::String);
  return a;
}

class FormatStringTest : public ScriptTest {};

TEST_F(FormatStringTest, DirectivesTakeTheirArgumentsInOrder) {
  // Started at 400 against a clock at 1000, so %d prints 600.
  static TimerValue timer{400};
  static TypedObjectSlot<VT::Sprite> sprite;
  ArgumentValue timerArg, spriteArg;
  timerArg.SetElement(VT::Timer, &timer, nullptr);
  spriteArg.SetElement(VT::Sprite, &sprite, nullptr);
  os::ManualClock clock(1000 * 1'000'000ull);
  os::SetCurrentClock(&clock);
  // A piece runs up to the end of its directive: in "a%db" the sprite drops "a%d" and leaves "b".
  struct {
    const char* name;
    std::vector<ArgumentValue> args;
    std::string expected;
  } cases[] = {
      {"width", {StrArg("Score %04d"), IntArg(7)}, "Score 0007"},
      {"trailing text", {StrArg("%s.bmp"), StrArg("title")}, "title.bmp"},
      {"timer elapsed", {StrArg("%d"), timerArg}, "600"},
      {"bool as int", {StrArg("%d"), BoolArg(true)}, "1"},
      {"float", {StrArg("%f"), FloatArg(0.5f)}, "0.500000"},
      {"hex", {StrArg("%x"), IntArg(255)}, "ff"},
      {"piece of another type dropped", {StrArg("a%db"), spriteArg}, "b"},
      {"no directive keeps %%", {StrArg("100%%"), IntArg(1)}, "100%%"},
      {"text after the last directive kept", {StrArg("%d%%"), IntArg(5)}, "5%%"},
      {"no argument: unchanged", {StrArg("%d %s")}, "%d %s"},
      {"extra arguments unused", {StrArg("%d"), IntArg(1), IntArg(2)}, "1"},
      // Only the matched directive is interpreted, converted to its letter.
      {"%s given an int", {StrArg("[%s]"), IntArg(42)}, "[42]"},
      {"%n in the text stays text", {StrArg("%n%d"), IntArg(3)}, "%n3"},
      {"precision in the text stays text", {StrArg("%.2f%d"), IntArg(3)}, "%.2f3"},
      {"empty format", {StrArg(""), IntArg(3)}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.arguments = c.args;
    EXPECT_EQ(s.FormatString(0), c.expected);
  }
  // The clock is local to this test, so it is uninstalled before it goes out of scope.
  os::SetCurrentClock(nullptr);
}

using FormatStringDeathTest = FormatStringTest;

// One argument for two directives is fatal, whereas a format with no arguments at all comes back
// unchanged.
TEST_F(FormatStringDeathTest, TooFewArgumentsIsFatal) {
  Script s;
  s.arguments = {StrArg("%d/%d"), IntArg(1)};
  EXPECT_EXIT(s.FormatString(0), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("可変長文字列の引数の個数が足りません"));
}

}  // namespace
