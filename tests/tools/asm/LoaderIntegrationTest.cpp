// Assembled images against the engine's loader and run loop.

#include <gtest/gtest.h>

#include "engine/script/ScriptTable.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/tools/asm/AsmTestSupport.h"
#include "tools/ScriptImageFile.h"
#include "tools/ScriptImageWriter.h"

namespace kvr::tools::test {
namespace {

// The same text builds the runtime's table and is included by each script, so an index compiled
// into a script means the same variable at run time: result is int 0, counts int 1 and message
// string 0.
constexpr const char* kGlobals =
    "global int result, counts[4][3]\n"
    "global string message\n"
    "global rect box\n";

class AssembledScriptTest : public ScriptTest {
 protected:
  // The declarations are assembled as global data, turned into bytes and read back by the
  // runtime's own reader, so the tests rely on that path as well. Reset comes after
  // ReadDeclarations, so it acts on the variables just declared.
  void SetUp() override {
    ScriptTest::SetUp();
    const auto globals = Assemble(std::string(".globaldata\n") + kGlobals);
    ASSERT_TRUE(globals);
    auto bytes = ScriptImageWriter::DeclarationBytes(globals->global.globals);
    ImageCursor c(bytes);
    ASSERT_TRUE(Runtime().globals.ReadDeclarations(c));
    Runtime().globals.Reset();
  }

  // Assembles a script that sees the globals and stores it under name.
  void Add(const std::string& name, const std::string& source, bool debugMode = false) {
    // One line is put before source, two in debug mode, so a line number in a failure message is
    // that much higher than the line within source.
    AsmError error;
    const auto out = Assemble(
        std::string(debugMode ? ".debugmode\n" : "") + ".include \"globals.inc\"\n" + source,
        &error, {{"globals.inc", kGlobals}});
    ASSERT_TRUE(out) << error.Format();
    source_.files[name] = ScriptImageFile::Script(out->script, out->debugMode);
  }

  // A second name for the fixture's source, a base member that exists before this reference is
  // bound; both names reach the same files.
  MemorySource& source_ = source;
};

// One source per statement form of the language; each must load in both modes.
const char* const kForms[] = {
    "param int n\nparam ref string s\nint i, a[3][2]\ni = a[1][1] + n\ns += \"x\"\n",
    "int i\nwhile (i < 3) {\n if (i == 1) {\n  break\n } else if (i == 2) {\n  continue\n } "
    "else {\n  i += 1\n }\n}\n",
    "int i\n.labels a, b\na: if (i > 2) goto b\nunless (i) goto a\nJumpToLabel(1)\nb: return i\n",
    "int i\nswitch (i) {\n case 1: x\n default: x\n}\nx: Pass\n",
    "int i\nstring s\ncall(\"callee.spt\")(i, s)\ncallat(0, \"callee.spt\")\n"
    "switchscript(0, \"c%d.spt\", i)(i)\nswitchscriptatline(3, \"callee.spt\")()\n",
    "text voice=1 name=\"v01\" \"こんにちは{wait 30}{ruby 1}x{/ruby}\"\ntext \"\"\n",
    "rect r\npoint p\nref int q\nint a[4]\nr.left = p.y\nbind(q, a[2])\nstep(q, 1)\nstepnext(q)\n"
    "box.right = counts[1][2]\n",
    "sprite sp\nint i\nSprite.Load(sp, \"a%d.png\", i)\nPushResults\ni = ResultStatus\n"
    "op 0x1B05(1, 2)\nRandom(10, 0)\nPushResults\ni = ResultInt\n",
    ".flags uninterruptible unloadaftercall skipdebugger\nint i\ni++ reserved(1, 2, 3) line 99\n",
};

TEST_F(AssembledScriptTest, EveryFormLoadsInBothModes) {
  for (bool debugMode : {false, true}) {
    for (const char* form : kForms) {
      SCOPED_TRACE(form);
      Add("form.spt", form, debugMode);
      Script s;
      // The flag has to match how the image was written: in debug mode each statement carries 32
      // more bytes.
      ASSERT_TRUE(s.LoadImage(source.files["form.spt"], Runtime().globals, debugMode))
          << s.LoadError();
      // The other mode reads the bytes differently and must reject them, not crash.
      Script other;
      EXPECT_FALSE(other.LoadImage(source.files["form.spt"], Runtime().globals, !debugMode));
    }
  }
}

TEST_F(AssembledScriptTest, LoopsSubscriptsAndGlobalsRun) {
  Add("main.spt",
      "int i, j\n"
      "while (i < 4) {\n"
      "  j = 0\n"
      "  while (j < 3) {\n"
      "    counts[i][j] = i * 10 + j\n"
      "    j += 1\n"
      "  }\n"
      "  i += 1\n"
      "}\n"
      "result = counts[3][2] + counts[1][0]\n"
      "message = \"n=\" + \"5\"\n");
  // The script has no return statement; running off its end also gives Return.
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 32 + 10);
  // Element 2 * 3 + 1 is counts[2][1] with three columns to a row, which the loop set to 2 * 10 +
  // 1.
  EXPECT_EQ(GlobalInt(1, 2 * 3 + 1), 21);
  EXPECT_EQ(GlobalString(0), "n=5");
}

// twice.spt gets x by value as 21, writes 42 to y through its reference and returns 121, so result
// is 163.
TEST_F(AssembledScriptTest, CallsBindByValueAndByReferenceAndReturnThroughTheQueue) {
  Add("twice.spt",
      "param int n\n"
      "param ref int out\n"
      "out = n * 2\n"
      "return n + 100\n");
  Add("main.spt",
      "int x, y\n"
      "x = 21\n"
      "call(\"twice.spt\")(x, y)\n"
      "PushResults\n"
      "result = ResultInt + y\n");
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 121 + 42);
}

// 7 * 10 + 3 tells the order: values taken in reverse would give 37, where a plain sum would hide
// the mistake.
TEST_F(AssembledScriptTest, StatementValuesPopInTheOrderTheyWerePushed) {
  Add("seven.spt", "return 7\n");
  Add("three.spt", "return 3\n");
  Add("main.spt", "result = int(call(\"seven.spt\")) * 10 + int(call(\"three.spt\"))\n");
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 73);
}

// The switch goes to two, where JumpToLabel(0) takes the first name in .labels and skips the
// assignment of 99. The values 1, 3 and 99 each mark a different wrong path.
TEST_F(AssembledScriptTest, SwitchAndLabelTableJumps) {
  Add("main.spt",
      ".labels second\n"
      "int k\n"
      "k = 2\n"
      "switch (k) {\n"
      "  case 1: one\n"
      "  case 2: two\n"
      "  default: other\n"
      "}\n"
      "one: result = 1\n"
      "return\n"
      "two: JumpToLabel(0)\n"
      "result = 99\n"
      "second: result = 2\n"
      "return\n"
      "other: result = 3\n");
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 2);
}

}  // namespace
}  // namespace kvr::tools::test
