/*
 * Assembles small sources and checks the resulting script image, global data, errors and warnings.
 * The first test reads the serialized body word by word; later ones look mostly at the statements
 * themselves, by opcode, by jump distance and by the token text from Describe. Statement 0 is the
 * parameter list unless .empty or .noparams is given, so the first statement of a source is
 * normally at index 1. Error and warning tests are driven by tables whose rows hold a source and
 * the text expected for it.
 */
#include <gtest/gtest.h>

#include "pmx47/base/ByteCursor.h"
#include "tests/tools/asm/AsmTestSupport.h"
#include "tools/ScriptImageFile.h"
#include "tools/ScriptImageWriter.h"

namespace kvr::tools::test {
namespace {

// Reads a body word by word for the layout checks.
struct Words {
  ByteCursor cursor;
  // A failed read fails the test but does not stop it; v starts at 0 so that the value returned is
  // never uninitialized.
  int32_t I32() {
    int32_t v = 0;
    EXPECT_TRUE(cursor.ReadI32(&v));
    return v;
  }
  std::string Bytes(size_t n) {
    std::string_view v;
    EXPECT_TRUE(cursor.ReadView(n, &v));
    return std::string(v);
  }
  size_t Offset() const { return cursor.Position(); }
};

// The function (int n){ return n + 2; } with DebugMode off: a 421-byte body.
TEST(ScriptAssemblerTest, WorkedExampleHasTheKnownLayout) {
  const auto out = Assemble("param int n\nreturn n + 2\n");
  ASSERT_TRUE(out);
  const auto body = ScriptImageWriter::ScriptBody(out->script, /*debugMode=*/false);
  ASSERT_EQ(body.size(), 421u);
  Words in{ByteCursor(body.data(), body.size())};
  EXPECT_EQ(in.I32(), 2);  // statements
  for (int i = 0; i < 3; ++i) EXPECT_EQ(in.I32(), 0);
  // The 209 bytes of declarations are 4 for this count, 149 for n and 4 for each of the 14 empty
  // lists. The 149 are a 4-byte name length, the one-byte name, four words and 32 multipliers of 4
  // bytes.
  EXPECT_EQ(in.I32(), 1);  // one Int declaration
  EXPECT_EQ(in.I32(), 1);
  EXPECT_EQ(in.Bytes(1), "n");
  EXPECT_EQ(in.I32(), 0);  // declaration place
  EXPECT_EQ(in.I32(), 0);  // not a reference
  EXPECT_EQ(in.I32(), 1);  // count
  EXPECT_EQ(in.I32(), 0);  // reserved
  EXPECT_EQ(in.I32(), 1);  // multipliers {1, 0...}
  for (int i = 1; i < 32; ++i) EXPECT_EQ(in.I32(), 0);
  for (int list = 1; list < 15; ++list) EXPECT_EQ(in.I32(), 0);
  EXPECT_EQ(in.I32(), 0);        // labels
  ASSERT_EQ(in.Offset(), 229u);  // 16 + 209 + 4
  // A statement without tokens takes 36 bytes: the opcode, 20 bytes skipped here and three words,
  // of which the first counts expression tokens and the second arguments.
  EXPECT_EQ(in.I32(), 0);        // statement 0: the parameter list
  in.Bytes(20);
  EXPECT_EQ(in.I32(), 1);  // one expression token
  EXPECT_EQ(in.I32(), 0);
  EXPECT_EQ(in.I32(), 0);
  // A token is 29 bytes: these three words and the 17 bytes skipped below. An operand has -1 where
  // an operator has its number.
  EXPECT_EQ(in.I32(), -1);  // op
  EXPECT_EQ(in.I32(), 0);   // kind: local Int
  EXPECT_EQ(in.I32(), 0);   // index
  ASSERT_EQ(in.Offset(), 229u + 36u + 12u);
  in.Bytes(17);
  EXPECT_EQ(in.Offset(), 229u + 65u);
  EXPECT_EQ(in.I32(), 0x0F);  // Return
  in.Bytes(20);
  EXPECT_EQ(in.I32(), 0);  // no expression
  EXPECT_EQ(in.I32(), 1);  // one argument
  EXPECT_EQ(in.I32(), 0);
  // Statement 1 takes 36 bytes, 4 for this count and 3 * 29 = 87 for the tokens n, 2 and +, which
  // ends the body at 229 + 65 + 127 = 421.
  EXPECT_EQ(in.I32(), 3);  // of three tokens
  EXPECT_EQ(in.Offset() + 87u, body.size());
}

TEST(ScriptAssemblerTest, DebugModeAddsThe32ByteTexts) {
  const auto out = Assemble(".debugmode\nparam int n\nreturn n + 2\n");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->debugMode);
  EXPECT_EQ(out->script.statements[1].debugText, "return n + 2");
  EXPECT_EQ(out->script.statements[0].debugText, "");
  const auto body = ScriptImageWriter::ScriptBody(out->script, out->debugMode);
  EXPECT_EQ(body.size(), 421u + 2u * 32u);
}

TEST(ScriptAssemblerTest, StatementsKeepTheirSourceLines) {
  const auto out = Assemble("int i\n\ni = 1\n\n\ni = 2 line 40\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->script.statements[1].line, 2);  // stored 0-based
  EXPECT_EQ(out->script.statements[2].line, 40);
}

TEST(ScriptAssemblerTest, StructuredFlowBecomesRelativeJumps) {
  const auto out = Assemble(
      "int i\n"
      "while (i < 3) {\n"  // 1: If -> 6
      "  if (i == 1) {\n"  // 2: If -> 4
      "    i += 5\n"       // 3
      "  } else {\n"       // 4: Jump -> 5 (end of if)... see below
      "    i += 1\n"       // 5
      "  }\n"
      "}\n");  // Jump -> 1
  ASSERT_TRUE(out);
  // next is counted from the statement's own index: 1 + 6 = 7, 2 + 3 = 5, 4 + 2 = 6 and 6 - 5 = 1.
  // An If takes it when its condition is false, a Jump each time it runs.
  const auto& s = out->script.statements;
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[1].opcode, 0x02);
  EXPECT_EQ(s[1].next, 6);  // false: past the loop (index 7, the end)
  EXPECT_EQ(s[2].opcode, 0x02);
  EXPECT_EQ(s[2].next, 3);  // false: the else branch at 5
  EXPECT_EQ(s[4].opcode, 0x10);
  EXPECT_EQ(s[4].next, 2);  // then-branch jumps over the else branch to 6
  EXPECT_EQ(s[6].opcode, 0x10);
  EXPECT_EQ(s[6].next, -5);  // back to the loop test
}

TEST(ScriptAssemblerTest, GotoUnlessSwitchAndLabelTable) {
  const auto out = Assemble(
      "int i\n"
      ".labels b, a\n"
      "a: if (i > 2) goto b\n"
      "unless (i > 2) goto a\n"
      "switch (i) {\n"
      "  case 4: a\n"
      "  default: b\n"
      "  case -7: +3 flag 2\n"
      "}\n"
      "goto a\n"
      "b:\n");
  ASSERT_TRUE(out);
  const auto& s = out->script.statements;
  ASSERT_EQ(s.size(), 5u);
  // Label table entries are absolute statement indexes in the order .labels names them, unlike
  // next. The label b stands after the last statement, so its entry is 5, one past the end.
  EXPECT_EQ(out->script.labels, (std::vector<int32_t>{5, 1}));
  EXPECT_EQ(Describe(s[1].expression), "L0:0 i2 #16 #33");  // jump when true: If !(cond)
  EXPECT_EQ(s[1].next, 4);
  // If already jumps on a false condition, so unless needs no negation; 2 - 1 = 1 reaches a.
  EXPECT_EQ(Describe(s[2].expression), "L0:0 i2 #16");
  EXPECT_EQ(s[2].next, -1);
  EXPECT_EQ(s[3].opcode, 0x12);
  EXPECT_EQ(Describe(s[3].arguments.at(0)), "L0:0");
  ASSERT_EQ(s[3].cases.size(), 3u);
  // Offsets count from the switch at index 3: a is 3 - 2 = 1 and b is 3 + 2 = 5. The third field
  // is 0 for a plain case, 1 for default and otherwise the number given with flag; a target
  // written as +3 is taken as an offset already.
  EXPECT_EQ(s[3].cases[0], (ImageCase{4, -2, 0}));
  EXPECT_EQ(s[3].cases[1], (ImageCase{0, 2, 1}));
  EXPECT_EQ(s[3].cases[2], (ImageCase{-7, 3, 2}));
  EXPECT_EQ(s[4].next, -3);
}

TEST(ScriptAssemblerTest, CallLayoutLeavesRoomForTheBinder) {
  // The binder finds the first call argument at name + (percent signs + 1) + 1.
  const auto out = Assemble(
      "int a, x\nstring y\n"
      "call(\"f%d_%s.spt\", a)(x, y)\n"
      "callat(3, \"g.spt\")(x)\n"
      "switchscript(0, \"h%d.spt\", a)\n"
      "switchscriptatline(12, \"h.SPT\")()\n"
      "call(y)\n");
  ASSERT_TRUE(out);
  const auto& s = out->script.statements;
  EXPECT_EQ(s[1].opcode, 0x22);
  // The name is argument 0 and holds two percent signs, so the first call argument belongs at 0 +
  // 3 + 1 = 4.
  ASSERT_EQ(s[1].arguments.size(), 6u);
  EXPECT_EQ(Describe(s[1].arguments[0]), "s'f%d_%s.spt'");
  EXPECT_EQ(Describe(s[1].arguments[1]), "L0:0");
  // Only one value was given for two directives; a zero fills the second place, and another fills
  // the place the binder skips.
  EXPECT_EQ(Describe(s[1].arguments[2]), "i0");
  EXPECT_EQ(Describe(s[1].arguments[3]), "i0");
  EXPECT_EQ(Describe(s[1].arguments[4]), "L0:1");
  EXPECT_EQ(Describe(s[1].arguments[5]), "L3:0");
  EXPECT_EQ(s[2].opcode, 0x21);
  // Here the name is argument 1 and has no percent sign, so x lands at 1 + 1 + 1 = 3.
  ASSERT_EQ(s[2].arguments.size(), 4u);
  EXPECT_EQ(Describe(s[2].arguments[0]), "i3");
  EXPECT_EQ(Describe(s[2].arguments[3]), "L0:1");
  EXPECT_EQ(s[3].opcode, 0x23);
  EXPECT_EQ(s[3].arguments.size(), 4u);
  EXPECT_EQ(s[4].opcode, 0x4E);
  EXPECT_EQ(s[4].arguments.size(), 3u);
  // A name held in a variable is accepted when no call arguments follow. With them kErrors expects
  // a string literal to be demanded, since the percent signs must be counted to place the
  // arguments.
  EXPECT_EQ(s[5].arguments.size(), 2u);
  // A name whose last directive is %s may get its ending from the value.
  EXPECT_TRUE(Assemble("string e\ncall(\"sub%s\", e)\n"));
}

std::vector<int32_t> Opcodes(const ScriptImage& image) {
  std::vector<int32_t> out;
  for (const ImageStatement& s : image.statements) out.push_back(s.opcode);
  return out;
}

TEST(ScriptAssemblerTest, StatementValuesArePlacedFirstAndReadThroughTheQueue) {
  const auto out = Assemble(
      "int x\nfloat f\n"
      "x = int(Random(10, 0)) + int(call(\"f%d.spt\", x)(1))\n"
      "while (bool(IsOneOf(x, 1, 2))) {\n  x += 1\n}\n"
      "f = float(Sin(float(Sqrt(2.0))))\n"
      "return int(op 0x2C(x))\n");
  ASSERT_TRUE(out);
  const auto& s = out->script.statements;
  // A statement used as a value becomes the statement itself, then PushResults (0x3B), then a
  // register read in the place where it stood. Nested ones come innermost first: Sqrt (0x2A) and
  // its PushResults precede Sin (0x27).
  EXPECT_EQ(Opcodes(out->script),
            (std::vector<int32_t>{0, 0x26, 0x3B, 0x22, 0x3B, 0x1B, 0x3D, 0x3B, 0x02, 0x1B, 0x10,
                                  0x2A, 0x3B, 0x27, 0x3B, 0x1B, 0x2C, 0x3B, 0x0F}));
  // Both reads are the same register token, so only the order of the queue ties each to its
  // statement.
  EXPECT_EQ(Describe(s[5].expression), "L0:0 R30 R30 #25 #12");
  EXPECT_EQ(s[3].arguments.size(), 4u);  // name, format value, skipped, 1
  EXPECT_EQ(Describe(s[8].expression), "R31");
  // 10 - 4 = 6 is IsOneOf, not the If at 8; jumping to 8 would skip the call that gives the test
  // its new value.
  EXPECT_EQ(s[10].next, -4);  // the loop test runs IsOneOf again
  EXPECT_EQ(Describe(s[13].arguments.at(0)), "R32");
  EXPECT_EQ(Describe(s[15].expression), "L2:0 R32 #12");
  EXPECT_EQ(Describe(s[18].arguments.at(0)), "R30");

  AsmError error;
  EXPECT_FALSE(Assemble("int x\nPass expr(int(Random(1, 0)))\n", &error));
  EXPECT_EQ(error.Format(), "input:2: a statement's value cannot be used here");
  EXPECT_FALSE(Assemble("int x\nx = int(nothing(1))\n", &error));
  EXPECT_EQ(error.Format(), "input:2: expected a statement before 'nothing'");
}

// What the checks let through: values whose type only the run knows, empty arguments, the
// array and variable forms of the same statement, and arguments given unchecked.
TEST(ScriptAssemblerTest, StatementChecksLetThroughWhatMayFit) {
  // Some rows differ only slightly from rejected ones in kErrors. Sprite.PresentFrame(1) fails
  // there, yet 1 == 1 is a bool and passes. Sprite.SetPos with 3 for its sprite fails there, yet
  // args(...) and op leave arguments unchecked, so op 0x117(1) passes with one argument though
  // Sprite.Load needs two.
  const char* sources[] = {
      "sprite s\nint i\nSprite.SetPos(s, i + 1, i * 2)\n",
      "sprite s[2]\nint i\nSprite.SetPos(s[i], 1, 2)\n",
      "rect r\nsprite s\nSprite.SetPos(s, r.left, r.top)\n",
      "sprite s\nSprite.Load(s, \"a%d.png\", 3)\n",
      "Sprite.PresentFrame(1 == 1)\n",
      "int a[6]\nText.GetTextSpeed(a[0])\n",
      "int a, b, c, d, e, f\nText.GetTextSpeed(a, b, c, d, e, f)\n",
      "int a[4]\nText.GetSkipFlags(a[0])\n",
      "Text.SetShowHook(\"\")\nText.SetShowHook(\"hook%s\", \".spt\")\nCall(\"Next.SPT\")\n",
      "System.LockSystem()\nint n\nSystem.LockSystem(n)\n",
      "Sleep(ResultInt)\n",
      "Sprite.SetPos args(1, 2, 3)\nop 0x117(1)\n",
      "int i\nMax(i, 2)\nfloat f\nMax(f, 2.5)\n",
  };
  for (const char* source : sources) {
    AsmError error;
    EXPECT_TRUE(Assemble(source, &error)) << source << " gave: " << error.Format();
  }
}

TEST(ScriptAssemblerTest, StatementsByNameAndByNumber) {
  const auto out = Assemble(
      "sprite sp\nint i\n"
      "Sprite.Load(sp, \"a.png\")\n"
      "op 0x117(sp, \"a.png\")\n"
      "Global.PushResults\n"
      "PushResults()\n"
      "Function.GetPosition\n"
      "Sprite.SetPos(sp, , empty) reserved(1, 2, 3)\n"
      "If2 expr(i) -> +2\n"
      "Text.SetFontSlot(0, empty)\n");
  ASSERT_TRUE(out);
  const auto& s = out->script.statements;
  EXPECT_EQ(s[1].opcode, 0x117);
  EXPECT_EQ(s[2].opcode, 0x117);
  EXPECT_EQ(s[1].arguments, s[2].arguments);
  EXPECT_EQ(s[3].opcode, 0x3B);
  EXPECT_EQ(s[4].opcode, 0x3B);
  EXPECT_EQ(s[5].opcode, 0x1100);
  EXPECT_EQ(s[6].opcode, 0x11E);
  ASSERT_EQ(s[6].arguments.size(), 3u);
  // A place left blank and the word empty both keep an argument with no tokens, so the count stays
  // 3 and later arguments do not move up.
  EXPECT_TRUE(s[6].arguments[1].empty());
  EXPECT_TRUE(s[6].arguments[2].empty());
  EXPECT_EQ(s[6].reserved, (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(s[7].opcode, 0x03);
  EXPECT_EQ(s[7].next, 2);
  EXPECT_EQ(s[8].opcode, 0x60D);
}

TEST(ScriptAssemblerTest, TextLineRecord) {
  const auto out = Assemble(
      "text voice=3 speaker=1 extra=9 number=120 name=\"v\" archive=\"va\" \"aあ{wait "
      "50}{{{noend}\"\n"
      "text \"{ruby 2}x{/ruby}{font 1}{slot 2}{part}{nowait}{entry 6 7 0x01020304}\"\n");
  ASSERT_TRUE(out);
  const TextLineData& t = out->script.statements[1].textLine;
  EXPECT_EQ(out->script.statements[1].opcode, 1);
  EXPECT_EQ(t.voiceCharacter, 3);
  EXPECT_EQ(t.speakerCharacter, 1);
  EXPECT_EQ(t.extra, 9);
  EXPECT_EQ(t.voiceNumber, 120);
  EXPECT_EQ(t.voiceName, "v");
  EXPECT_EQ(t.voiceArchive, "va");
  // Two characters, the wait and the escaped brace {{ make four entries; {noend} adds none and
  // leaves out the closing entry of kind 10 that the second line gets.
  ASSERT_EQ(t.entries.size(), 4u);
  // An entry is a kind, a number and four bytes; kind 7 carries one character, with unused bytes
  // at zero.
  EXPECT_EQ(t.entries[0], (TextLineEntry{7, 0, {'a', 0, 0, 0}}));
  EXPECT_EQ(t.entries[1], (TextLineEntry{7, 0, {0x82, 0xA0, 0, 0}}));  // あ in Shift-JIS
  EXPECT_EQ(t.entries[2], (TextLineEntry{4, 50, {}}));
  EXPECT_EQ(t.entries[3], (TextLineEntry{7, 0, {'{', 0, 0, 0}}));
  const TextLineData& u = out->script.statements[2].textLine;
  EXPECT_EQ(u.voiceCharacter, -1);
  ASSERT_EQ(u.entries.size(), 9u);
  EXPECT_EQ(u.entries[0], (TextLineEntry{8, 2, {}}));
  EXPECT_EQ(u.entries[2], (TextLineEntry{9, 0, {}}));
  EXPECT_EQ(u.entries[3], (TextLineEntry{5, 1, {}}));
  EXPECT_EQ(u.entries[4], (TextLineEntry{3, 2, {}}));
  EXPECT_EQ(u.entries[5], (TextLineEntry{2, 0, {}}));
  EXPECT_EQ(u.entries[6], (TextLineEntry{1, 0, {}}));
  // The entry tag sets all three fields directly, its last word being stored low byte first:
  // 0x01020304 becomes 4, 3, 2, 1.
  EXPECT_EQ(u.entries[7], (TextLineEntry{6, 7, {4, 3, 2, 1}}));
  EXPECT_EQ(u.entries[8], (TextLineEntry{10, 0, {}}));
}

TEST(ScriptAssemblerTest, DeclarationsAndParameters) {
  const auto out = Assemble(
      ".flags uninterruptible skipdebugger\n"
      "param string name\n"
      "param ref int out\n"
      "int grid[3][4][5] place \"main\" reserved 7\n"
      "sprite sprites[0]\n"
      "int raw count -3 mult(2, 1)\n"
      "button \"odd name\"\n"
      "global int score\n");
  ASSERT_TRUE(out);
  const ScriptImage& image = out->script;
  EXPECT_TRUE(image.uninterruptible);
  EXPECT_FALSE(image.unloadAfterCall);
  EXPECT_TRUE(image.skipDebugger);
  // Locals are held in one list per type, in declaration order: list 0 gets out, grid and raw,
  // while name goes to list 3.
  ASSERT_EQ(image.locals[0].size(), 3u);
  EXPECT_EQ(image.locals[0][0].isReference, 1);
  const ImageDeclaration& grid = image.locals[0][1];
  EXPECT_EQ(grid.count, 60);
  // A multiplier is the product of the dimensions after its own: 4 * 5 = 20, then 5, then 1. So
  // grid[1][2][3] would be element 20 + 10 + 3 = 33.
  EXPECT_EQ(grid.multipliers[0], 20);
  EXPECT_EQ(grid.multipliers[1], 5);
  EXPECT_EQ(grid.multipliers[2], 1);
  EXPECT_EQ(grid.place, "main");
  EXPECT_EQ(grid.reserved, 7);
  // count and mult(...) set the fields directly, so a negative count passes here although kErrors
  // rejects int a[-1].
  EXPECT_EQ(image.locals[0][2].count, -3);
  EXPECT_EQ(image.locals[0][2].multipliers[1], 1);
  EXPECT_EQ(image.locals[4][0].count, 0);
  EXPECT_EQ(image.locals[12][0].name, "odd name");
  // Parameters are listed in declared order across types, a string and then an int; the lists per
  // type cannot tell that order.
  EXPECT_EQ(Describe(image.statements[0].expression), "L3:0 L0:0");
  EXPECT_EQ(image.statements.size(), 1u);  // globals are not part of the image
}

TEST(ScriptAssemblerTest, GlobalDataSource) {
  const std::string globals = "global int score, flags[100]\nglobal string names[4]\n";
  const auto out = Assemble(
      ".globaldata\n.debugmode 1\n.include \"globals.inc\"\nsound bgm\n"
      ".characters \"太郎\", \"Hanako\"\n.preload \"title.spt\"\n",
      nullptr, {{"globals.inc", globals}});
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->isGlobalData);
  const GlobalData& g = out->global;
  EXPECT_EQ(g.debugMode, 1);
  ASSERT_EQ(g.globals[0].size(), 2u);
  EXPECT_EQ(g.globals[0][1].count, 100);
  EXPECT_EQ(g.globals[3].size(), 1u);
  EXPECT_EQ(g.globals[5][0].name, "bgm");
  EXPECT_EQ(g.characterNames, (std::vector<std::string>{"\x91\xBE\x98\x59", "Hanako"}));
  EXPECT_EQ(g.preloadScripts, (std::vector<std::string>{"title.spt"}));
  const auto file = WriteGlobalDataPlain(ScriptImageFile::GlobalImage(g));
  // 15 list counts of 4 bytes, four declarations of 148 bytes without their names, then the
  // lengths of score, flags, names and bgm: 670 bytes.
  const size_t declarations = 60 + 4 * 148 + 5 + 5 + 5 + 3;
  // The character and preload lists each start with a 4-byte count and give every entry a fixed
  // 260 bytes, for 1466 bytes in all.
  EXPECT_EQ(file.size(), 4 + 4 + declarations + 4 + 2 * 260 + 4 + 260);

  // A script that includes the same declarations addresses the globals by index.
  const auto script = Assemble(".include \"globals.inc\"\nflags[2] = score\nnames[1] = \"x\"\n",
                               nullptr, {{"globals.inc", globals}});
  ASSERT_TRUE(script);
  EXPECT_EQ(Describe(script->script.statements[1].expression), "G0:1 i2 #0 G0:0 #12");
  EXPECT_EQ(Describe(script->script.statements[2].expression), "G3:0 i1 #0 s'x' #12");
}

TEST(ScriptAssemblerTest, EmptyAndParameterlessScripts) {
  const auto empty = Assemble(".empty\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->script.statements.empty());
  // With no statements the body is the 4-byte statement count and nothing more, not even empty
  // declaration lists.
  EXPECT_EQ(ScriptImageWriter::ScriptBody(empty->script, false).size(), 4u);
  const auto bare = Assemble("// nothing\n");
  ASSERT_TRUE(bare);
  // A source without code still gets its parameter list; .noparams drops it, which puts Pass at
  // index 0.
  ASSERT_EQ(bare->script.statements.size(), 1u);
  EXPECT_EQ(bare->script.statements[0].opcode, 0);
  const auto noParams = Assemble(".noparams\nPass\n");
  ASSERT_TRUE(noParams);
  ASSERT_EQ(noParams->script.statements.size(), 1u);
  EXPECT_EQ(noParams->script.statements[0].opcode, 0x1A);
}

// line counts from 1, and message may be just part of the error text.
struct ErrorCase {
  const char* source;
  int line;
  const char* message;
};

// An unclosed block is reported at the line that opened it, not at the end of the source, and a
// missing include at its directive.
const ErrorCase kErrors[] = {
    {"int i\ni = 1\ngoto nowhere\n", 3, "unknown label 'nowhere'"},
    {"int i\nx: goto x\n", 2, "a statement cannot jump to itself"},
    {"int i\nint i\n", 2, "'i' is declared twice"},
    {"int i\nwhile (i) {\ni = 1\n", 2, "block not closed"},
    {"}\n", 1, "'}' without an open block"},
    {"int i\nbreak\n", 2, "break outside a while loop"},
    {"Sprite.Load(\n", 1, "expression expected"},
    {"Pass junk\n", 1, "unexpected text before 'junk'"},
    {"\n.include \"missing.inc\"\n", 2, "cannot read included file"},
    {".bogus\n", 1, "unknown directive .bogus"},
    {"int a[-1]\n", 1, "an array dimension cannot be negative"},
    {"int i\ni = \"\xF0\x9F\x98\x80\"\n", 2, "string text has no Shift-JIS encoding"},
    {"int i\n\ni = \"abc\n", 3, "unterminated string"},
    {"text \"{blink}\"\n", 1, "unknown text tag {blink}"},
    {"text color=3 \"x\"\n", 1, "unknown text field 'color'"},
    {"string s\ncall(s)(1)\n", 2, "needs the script name as a string literal"},
    {"int i\ncall(\"a.spt\", i)\n", 2, "more format values than '%'"},
    {"Pass\ncall(\"sub\")\n", 2, "call needs the script's file name with its \".spt\" ending"},
    {"callat(0, \"sub.sp\")\n", 1, "callat needs the script's file name"},
    {"int i\nswitchscript(0, \"h%d\", i)\n", 2, "switchscript needs the script's file name"},
    {".params nobody\n", 1, "parameter 'nobody' is no local variable"},
    {"Pass\n.params\n", 2, ".params must come before any code"},
    {".globaldata\nint i\ni = 3\n", 3, "statements are not allowed in global data"},
    {".characters \"a\"\n", 1, "character and preload lists belong in global data"},
    {"Pass debugtext \"0123456789012345678901234567890123\"\n", 1, "at most 32 bytes"},
    // Statements by name are checked against their statement list; a mistyped name is given its
    // nearest statement.
    {"sprite s\nSprite.Lod(s)\n", 2, "unknown statement 'Sprite.Lod'; did you mean 'Sprite.Load'?"},
    {"Sleeep(10)\n", 1, "unknown statement 'Sleeep'; did you mean 'Sleep'?"},
    {"sprite s\nSetPos(s, 1, 2)\n", 2, "unknown statement 'SetPos'; did you mean 'Sprite.SetPos'?"},
    {"Frobnicate(1)\n", 1, "unknown statement 'Frobnicate'"},
    {"sprite s\nSprite.Load(s)\n", 2,
     "Sprite.Load needs at least 2 arguments, 1 given; it is Sprite.Load(sprite sprite, format "
     "name, any values...)"},
    {"Sleep()\n", 1, "Sleep needs 1 argument, 0 given"},
    {"Sleep(1, 2)\n", 1, "Sleep takes at most 1, 2 given"},
    {"PushResults(1)\n", 1, "PushResults takes no arguments, 1 given"},
    {"Call(\"next\")\n", 1,
     "Call: argument 1 (script name) names the script by its file name with its \".spt\" "
     "ending, not \"next\""},
    {"Text.SetShowHook(\"show\")\n", 1, "Text.SetShowHook: argument 1 (script function)"},
    {"Sprite.PresentFrame(1)\n", 1,
     "Sprite.PresentFrame: argument 1 (bool clearAfterPresent) takes a bool, not an int"},
    {"int i\nSprite.SetPos(i, 1, 2)\n", 2,
     "Sprite.SetPos: argument 1 (sprite sprite) takes a sprite variable, not an int variable"},
    {"Sprite.SetPos(3, 1, 2)\n", 1,
     "argument 1 (sprite sprite) takes a variable (it holds the object)"},
    {"sprite s\nSprite.GetFrameSize(s, 4, 5)\n", 2,
     "Sprite.GetFrameSize: argument 2 (out int width) takes a variable (the statement writes it), "
     "not a value"},
    {"sprite s\nfloat f\nSprite.GetFrameSize(s, f, f)\n", 3,
     "argument 2 (out int width) takes an int variable, not a float variable"},
    {"sprite s\nSprite.Load(s, 5)\n", 2, "argument 2 (format name) takes a string, not an int"},
    {"int i\nSqrt(i)\n", 2, "Sqrt: argument 1 (float value) takes a float, not an int"},
    {"string t\nAbs(t)\n", 2, "Abs: argument 1 (int value) takes an int, not a string"},
    {"int i\ni = int(Random(10))\n", 2, "Random needs 2 arguments, 1 given"},
};

class AssemblerErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AssemblerErrorTest, NamesFileAndLine) {
  const ErrorCase& c = GetParam();
  AsmError error;
  EXPECT_FALSE(Assemble(c.source, &error));
  // input is the name the main source goes by; an error in an included file carries that file's
  // name instead.
  EXPECT_EQ(error.file, "input");
  EXPECT_EQ(error.line, c.line) << c.source << " gave: " << error.Format();
  EXPECT_NE(error.message.find(c.message), std::string::npos)
      << c.source << " gave: " << error.Format();
}

INSTANTIATE_TEST_SUITE_P(Table, AssemblerErrorTest, ::testing::ValuesIn(kErrors));

// What assembles but most likely reads or loads something else than the source means: a call's
// name with a '%' (the call does not format it) and a statement's value read from a register
// the statement does not set. Each is one warning naming its line; the output is made anyway.
TEST(ScriptAssemblerTest, WarningsNameWhatMostLikelyIsNotMeant) {
  // Rows with warning text expect exactly one warning that starts with it. Quiet rows sit beside
  // close relatives: call with a '%' in the name warns, while callat and switchscript format the
  // name and do not; int(Random(...)) reads the register Random sets, bool(Random(...)) another
  // one.
  const struct {
    const char* source;
    const char* warning;  // empty: none
  } cases[] = {
      {"int n\ncall(\"sub%d.spt\", n)(1)\n",
       "input:2: warning: call does not format its script name: it loads \"sub%d.spt\", '%' and "
       "all; callat(0, \"sub%d.spt\", ...) formats the name"},
      {"int n\nCall(\"sub%d.spt\", n, 0)\n", "input:2: warning: call does not format"},
      {"int n\nn = int(call(\"sub%d.spt\", n))\n", "input:2: warning: call does not format"},
      {"int n\ncallat(0, \"sub%d.spt\", n)(1)\n", ""},
      {"int n\nswitchscript(0, \"sub%d.spt\", n)\n", ""},
      {"int n\nswitchscriptatline(3, \"sub%d.spt\", n)\n", ""},
      {"call(\"sub.spt\")\n", ""},
      {"int x\nx = int(Text.IsRevealComplete())\n",
       "input:2: warning: 'Text.IsRevealComplete' sets ResultStatus, not the register "
       "int(Text.IsRevealComplete(...)) reads (left as an earlier statement set it); read it as "
       "bool(Text.IsRevealComplete(...))"},
      {"bool b\nb = bool(Random(10, 0))\n",
       "input:2: warning: 'Random' sets ResultInt, not the register bool(Random(...)) reads"},
      {"float f\nf = float(Abs(3))\n", "input:2: warning: 'Abs' sets ResultInt"},
      {"string t\nt = string(Random(1, 0))\n", "input:2: warning: 'Random' sets ResultInt"},
      {"int x\n\nif (int(System.IsFullScreen()) == 1) {\n}\n",
       "input:3: warning: 'System.IsFullScreen' sets ResultStatus"},
      {"sprite s\nint x\nx = int(Sprite.SetPos(s, 1, 2))\n",
       "input:3: warning: 'Sprite.SetPos' sets no result: int(Sprite.SetPos(...)) reads the "
       "register as an earlier statement left it"},
      {"int x\nbool b\nfloat f\nstring t\nx = int(Random(10, 0))\nb = bool(IsOneOf(x, 1))\n"
       "f = float(Sin(1.0))\nt = string(String.FullWidthInt(x))\n",
       ""},
      {"int x\nx = int(call(\"f.spt\")) + int(callat(2, \"g.spt\"))\n", ""},
      {"int x\nx = int(op 0x614())\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AsmError error;
    const auto out = Assemble(c.source, &error);
    ASSERT_TRUE(out) << error.Format();
    if (*c.warning == '\0') {
      // front() is evaluated only when the check fails, and then the list has an entry.
      EXPECT_TRUE(out->warnings.empty()) << out->warnings.front().FormatWarning();
      continue;
    }
    ASSERT_EQ(out->warnings.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and a row may
    // leave out the end of a long warning.
    EXPECT_EQ(out->warnings[0].FormatWarning().rfind(c.warning, 0), 0u)
        << out->warnings[0].FormatWarning();
  }
}

TEST(ScriptAssemblerTest, ErrorsInIncludedFilesNameThatFile) {
  AsmError error;
  EXPECT_FALSE(Assemble("int i\n.include \"inc.kvs\"\ni = 1\n", &error,
                        {{"inc.kvs", "int j\n\nj = nope\n"}}));
  EXPECT_EQ(error.Format(), "inc.kvs:3: unknown name 'nope'");
}

}  // namespace
}  // namespace kvr::tools::test
