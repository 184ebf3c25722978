#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/script/ImageRecordReader.h"
#include "tests/tools/asm/AsmTestSupport.h"
#include "tools/ScriptImageFile.h"
#include "tools/ScriptImageWriter.h"
#include "tools/asm/ScriptDisassembler.h"

namespace kvr::tools::test {
namespace {

// Assembles the printed text again and checks that the records and bytes come back unchanged.
void ExpectRoundTrip(const ScriptImage& image, bool debugMode) {
  const std::string text = ScriptDisassembler::Script(image, debugMode);
  AsmError error;
  const auto again = Assemble(text, &error);
  ASSERT_TRUE(again) << error.Format() << "\n" << text;
  EXPECT_EQ(again->debugMode, debugMode);
  EXPECT_EQ(ScriptImageWriter::ScriptBody(again->script, debugMode),
            ScriptImageWriter::ScriptBody(image, debugMode))
      << text;
}

const char* const kSources[] = {
    "param int n\nreturn n + 2\n",
    "int i, g[3][4]\nrect r\npoint p\nref int q\nfloat f\nstring s\nbool b\n"
    "g[i][g[1][2]] = (i + 1) * -3 % 7\nr.bottom = p.x << 2\nb = !b && f >= 0.25 || i != 3\n"
    "bind(q, g[2][1])\nstepprev(q)\nstepback(q, i)\ni = ResultInt - ResultInt\n"
    "s = \"tab\\there \\\"quoted\\\" \\\\ あ\\x01\" + ResultString\nf = 1e+20\n",
    "int i\nwhile (i < 9) {\n  if (i == 2) {\n    break\n  } else {\n    i++\n  }\n}\n"
    "switch (i) {\n case 3: end\n case -4: +2 flag 7\n default: end\n}\nend:\n",
    ".labels z, y, 77\nint i\ny: goto z\nz: unless (i) goto y\nJumpToLabel(1)\n",
    ".flags unloadaftercall\nparam ref string name\nparam int a\nint x\n"
    "call(\"f%d%s.spt\", a, name)(x, name)\nswitchscriptatline(4, \"g.spt\")\n",
    "text voice=4 speaker=2 extra=-1 number=17 name=\"ボイス\" archive=\"a\" "
    "\"「台詞」{{x{wait 10}{font 2}{ruby 3}るび{/ruby}{slot 1}{part}{nowait}{end}"
    "{entry 7 0 0x00000081}{entry 7 1 0x41}{noend}\" args(1, empty)\n",
    "sprite s[2] place \"here\" reserved 5\nint m count -2 mult(0, 4, 0, 1)\nbutton \"bad name\"\n"
    "int If\nfile f\n"
    "Sprite.Draw(s[1], true, false, true, 3) line 200\nop 0x1905 -> +1000\nop 0xFFFFFFFF\n"
    "Sleep(1000) reserved(-1, 0, 7) debugtext \"x\"\nExpression\nIf2 -> +0\nGlobal.InRange2 "
    "args()\n",
    ".noparams\nint i\ni = 4\n",
    ".params raw({-1, 34, 0, 0, 5, 0, 0}) -> +1 line 3\nint k\n",
    "int i\ni = raw({12, -1, 1, 2, 3, 4, 0x3F800000, \"junk\"}, {-1, 9, 0, 0, 9, 0, 0, "
    "\"member\"})\n",
    ".empty\n",
};

class RoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTripTest, DisassemblyAssemblesToTheSameBytes) {
  for (bool debugMode : {false, true}) {
    SCOPED_TRACE(debugMode);
    AsmError error;
    const auto out = Assemble(std::string(debugMode ? ".debugmode 1\n" : "") + GetParam(), &error);
    ASSERT_TRUE(out) << error.Format();
    ExpectRoundTrip(out->script, debugMode);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest, ::testing::ValuesIn(kSources));

// Records the assembler never writes still print as text that reproduces them.
TEST(ScriptDisassemblerTest, UnusualRecordsFallBackToRawForms) {
  ScriptImage image;
  image.labels = {-5, 3};
  ImageDeclaration d;
  d.name = std::string("\x82\xA0\x00z", 4);  // a name with a NUL inside
  d.count = 3;
  image.locals[2].push_back(d);
  ImageStatement first;
  first.opcode = 0x1B;  // not a parameter list
  ImageToken nan;
  nan.kind = 36;
  nan.floatValue = std::nanf("");
  ImageToken weird;
  weird.kind = 0;
  weird.index = 1;
  weird.boolValue = 2;
  weird.text = "\x81";
  ImageToken negativeZero;  // prints as a plain variable only if -0.0 were taken for 0.0
  negativeZero.kind = 0;
  negativeZero.floatValue = -0.0f;
  first.expression = {nan, weird, ImageToken{}};
  first.arguments = {{negativeZero}};
  first.line = -3;
  image.statements.push_back(first);
  ImageStatement second;
  second.opcode = 0x12;
  second.next = -9;
  second.cases = {{1, 0, 0}, {0, 1, 1}, {0, 4, 0}};
  second.arguments = {{}, {ImageToken{}}};
  image.statements.push_back(second);
  ImageStatement text;
  text.opcode = 1;
  text.textLine.entries = {{7, 0, {0x82, 0, 0, 0}}, {10, 0, {1, 0, 0, 0}}};
  text.line = 100000;
  image.statements.push_back(text);
  for (bool debugMode : {false, true}) {
    image.statements[0].debugText = debugMode ? "a\x01" : "";
    ExpectRoundTrip(image, debugMode);
  }
}

TEST(ScriptDisassemblerTest, JumpsToTheParameterListAndOddFlags) {
  ScriptImage image;
  ImageDeclaration d;
  d.name = "r";
  d.isReference = 7;
  image.locals[0].push_back(d);
  ImageStatement params;
  params.arguments = {{}, {ImageToken{}}};
  image.statements.push_back(params);
  ImageStatement back;
  back.opcode = 0x10;
  back.next = -1;  // to the parameter statement, which cannot carry a label
  back.cases = {{0, -1, 0}};
  image.statements.push_back(back);
  image.labels = {0, 1};
  for (bool debugMode : {false, true}) ExpectRoundTrip(image, debugMode);
}

TEST(ScriptDisassemblerTest, PrintsReadableSource) {
  const auto out = Assemble(
      "param int n\nint i, g[2][3]\nrect r\n\n\ni = g[1][n] + r.left\nSprite.SetPos(empty, i, 2)\n"
      "if (i) goto done\ndone:\n");
  ASSERT_TRUE(out);
  const std::string text = ScriptDisassembler::Script(out->script, false);
  EXPECT_EQ(text,
            "int n\n"
            "int i\n"
            "int g[6] mult(3, 1)\n"
            "rect r\n"
            ".params n\n"
            "i = g[1][n] + r.left\n"
            "Sprite.SetPos(empty, i, 2)\n"
            "If expr(!i) -> L4\n"
            "L4:\n");
  const auto again = Assemble(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->script, out->script);
}

TEST(ScriptDisassemblerTest, NamesTheGlobalsItIsGiven) {
  const std::string globals = "global int score, grid[2][2]\nglobal string n\nglobal rect s\n";
  const auto data = Assemble(".globaldata\n" + globals);
  ASSERT_TRUE(data);
  const auto ok = Assemble(
      ".include \"g\"\nint t\nscore = grid[1][1] + t\nn = \"x\"\n"
      "global(rect, 0).top = 1\n",
      nullptr, {{"g", globals}});
  ASSERT_TRUE(ok);
  const std::string text = ScriptDisassembler::Script(ok->script, false, &data->global.globals);
  EXPECT_NE(text.find("global int grid[4] mult(2, 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("score = grid[1][1] + t"), std::string::npos) << text;
  EXPECT_NE(text.find("n = \"x\""), std::string::npos) << text;
  EXPECT_NE(text.find("s.top = 1"), std::string::npos) << text;
  const auto again = Assemble(text);
  ASSERT_TRUE(again) << text;
  EXPECT_EQ(again->script, ok->script);

  // A local takes its name first; the global of the same name is then written by index.
  const auto shadow = Assemble(".include \"g\"\nint s\ns = 2\nglobal(rect, 0).top = s\n", nullptr,
                               {{"g", globals}});
  ASSERT_TRUE(shadow);
  const std::string shadowText =
      ScriptDisassembler::Script(shadow->script, false, &data->global.globals);
  EXPECT_NE(shadowText.find("global rect \"s\";"), std::string::npos) << shadowText;
  EXPECT_NE(shadowText.find("global(rect, 0).top = s"), std::string::npos) << shadowText;
  const auto shadowAgain = Assemble(shadowText);
  ASSERT_TRUE(shadowAgain) << shadowText;
  EXPECT_EQ(shadowAgain->script, shadow->script);
}

// Each statement stands on its stored line, so that a text statement's closing comment is the
// line the skip map lists: statements of one line (a closing brace and the next test, a value
// statement and its use) share it, joined by ";", and declarations that outnumber the lines
// before the first statement share lines too. A statement that cannot stand there (its line lies
// before the line reached) carries the "line" modifier instead. The text assembles to the same
// records either way.
TEST(ScriptDisassemblerTest, StatementsStandOnTheirStoredLines) {
  const std::string globals =
      "global int step, route, frame, total\nglobal bool pending\nglobal sprite a, b, c\n";
  const auto data = Assemble(".globaldata\n" + globals);
  ASSERT_TRUE(data);
  const struct {
    const char* source;
    std::vector<int32_t> textLines;  // the stored lines of its text statements
    const char* modifier;            // a "line" modifier the text must hold; null: none
  } cases[] = {
      {"// the step's line\n.include \"g\"\nif (step == 0) {\n  text \"一\"\n} else if (step == 1) "
       "{\n  text \"二\"\n  Call(\"c.spt\")\n} else {\n  text \"三\"\n}\nreturn\n",
       {3, 5, 8},
       nullptr},
      {".include \"g\"\ntotal = int(Random(3, 0)) + 1; text \"四\"\n\n\ntext \"五\"\n",
       {1, 4},
       nullptr},
      {".include \"g\"\ntext \"六\" line 9\ntext \"七\" line 3\n", {9, 3}, " line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto out = Assemble(c.source, nullptr, {{"g", globals}});
    ASSERT_TRUE(out);
    const std::string text = ScriptDisassembler::Script(out->script, false, &data->global.globals);
    std::vector<int32_t> commented;
    std::string modifiers;  // the text without its comments
    int32_t lineNumber = 0;
    for (size_t start = 0; start < text.size(); ++lineNumber) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const size_t comment = line.find("  // line ");
      modifiers += line.substr(0, comment) + "\n";
      if (comment != std::string::npos) {
        EXPECT_EQ(line.substr(comment + 10), std::to_string(lineNumber)) << text;
        commented.push_back(lineNumber);
      }
      start = end + 1;
    }
    std::vector<int32_t> expected = c.textLines;
    if (c.modifier != nullptr) {
      expected.pop_back();
      EXPECT_NE(modifiers.find(c.modifier), std::string::npos) << text;
    } else {
      EXPECT_EQ(modifiers.find(" line "), std::string::npos) << text;
    }
    EXPECT_EQ(commented, expected) << text;
    const auto again = Assemble(text);
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(again->script, out->script) << text;
  }
}

TEST(ScriptDisassemblerTest, GlobalDataRoundTrip) {
  const auto out = Assemble(
      ".globaldata\n.debugmode 2\nint score, table[4][4]\nref string who\nglobal rect \"x y\"\n"
      ".characters \"太郎\", \"b\"\n.preload \"s.spt\"\n");
  ASSERT_TRUE(out);
  const std::string text = ScriptDisassembler::Global(out->global);
  const auto again = Assemble(text);
  ASSERT_TRUE(again) << text;
  EXPECT_EQ(again->global, out->global) << text;
  const auto file = ScriptImageFile::Global(out->global);
  std::string error;
  const auto body = ScriptImageFile::Body(file, &error);
  ASSERT_TRUE(body) << error;
  const auto read = ImageRecordReader::GlobalBody(*body, ImageRecordReader::Mode::kExact, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, out->global);
}

TEST(ScriptDisassemblerTest, ScrambledAndPackedFilesReadBack) {
  const auto out = Assemble("param string s\ns += \"!\"\n");
  ASSERT_TRUE(out);
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t kind : {0, 1, 2, 9}) {
      for (bool zlc3 : {false, true}) {
        const auto file = ScriptImageFile::Script(out->script, false, {row, kind, zlc3});
        std::string error;
        const auto body = ScriptImageFile::Body(file, &error);
        ASSERT_TRUE(body) << error;
        const auto image =
            ImageRecordReader::ScriptBody(*body, false, ImageRecordReader::Mode::kExact, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(*image, out->script);
      }
    }
  }
  EXPECT_TRUE(ScriptImageFile::Script(out->script, false, {8, 0, false}).empty());
}

TEST(ScriptDisassemblerTest, TruncatedOrDamagedBodiesFailCleanly) {
  const auto out = Assemble(
      "param int n\nrect r\ntext name=\"v\" \"abc\"\nswitch (n) {\n case 1: x\n}\n"
      "x: r.top = n + 1\n");
  ASSERT_TRUE(out);
  for (bool debugMode : {false, true}) {
    const auto body = ScriptImageWriter::ScriptBody(out->script, debugMode);
    std::string error;
    ASSERT_TRUE(
        ImageRecordReader::ScriptBody(body, debugMode, ImageRecordReader::Mode::kExact, &error));
    for (size_t n = 0; n < body.size(); ++n) {
      EXPECT_FALSE(ImageRecordReader::ScriptBody(std::span(body.data(), n), debugMode,
                                                 ImageRecordReader::Mode::kExact, &error))
          << n;
    }
    // Every count word set to a huge value must fail without a huge allocation.
    for (size_t at = 0; at + 4 <= body.size(); at += 4) {
      auto damaged = body;
      const uint32_t huge = 0x7FFFFFF0;
      std::memcpy(damaged.data() + at, &huge, 4);
      (void)ImageRecordReader::ScriptBody(damaged, debugMode, ImageRecordReader::Mode::kExact,
                                          &error);
    }
  }
  std::string error;
  EXPECT_FALSE(ScriptImageFile::Body({0x5A ^ 9, 0x5A, 0, 0, 1, 2}, &error));
  EXPECT_EQ(error, "bad scramble header");
  EXPECT_FALSE(ScriptImageFile::Body({'Z', 'L', 'C', '3', 100, 0, 0, 0, 1}, &error));
}

// The loader and the disassembler read with the same reader: forms the writer never makes
// (bytes after the last statement, a text's end byte that is not NUL, a text length below zero)
// load as the image they stand for, and only the disassembler, which must write back the same
// bytes, turns them away. Damage fails both, saying what was wrong.
TEST(ScriptDisassemblerTest, TheLoaderPassesOverWhatTheDisassemblerCannotWriteBack) {
  const auto out = Assemble("int i\ntext name=\"v\" \"abc\"\ni = 1\n");
  ASSERT_TRUE(out);
  const ScriptImage& image = out->script;
  const std::vector<uint8_t> body = ScriptImageWriter::ScriptBody(image, false);
  const auto textLine =
      std::find_if(image.statements.begin(), image.statements.end(),
                   [](const auto& s) { return s.opcode == spt::kTextLineOpcode; });
  ASSERT_NE(textLine, image.statements.end());
  const ImageStatement& line = *textLine;
  // The voice name "v" and its NUL come right after the entries; before them stand the entry
  // count and the name's and the archive's lengths.
  const size_t nameAt = static_cast<size_t>(
      std::search(body.begin(), body.end(), std::begin("v"), std::end("v")) - body.begin());
  ASSERT_LT(nameAt, body.size());
  const size_t archiveLengthAt = nameAt - line.textLine.entries.size() * 12 - 4;
  const size_t entryCountAt = archiveLengthAt - 8;
  const auto withWord = [&](size_t at, int32_t value) {
    auto b = body;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  auto trailing = body;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  auto unended = body;
  unended[nameAt + 1] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool loads;
    const char* exactError;  // what the disassembler's reading says
  };
  const Case cases[] = {
      {"bytes after the last statement", trailing, true, "bytes left over"},
      {"a text ended by another byte", unended, true, "damaged statement"},
      {"an archive length below zero", withWord(archiveLengthAt, -3), true,
       "text line string length below zero"},
      {"an entry count beyond the data", withWord(entryCountAt, 0x10000), false,
       "text line entry count beyond the data"},
      {"a name length beyond the data", withWord(archiveLengthAt - 4, 0x7FFFFFF0), false,
       "text line string length beyond the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto loaded =
        ImageRecordReader::ScriptBody(c.body, false, ImageRecordReader::Mode::kLoad, &error);
    EXPECT_EQ(loaded.has_value(), c.loads) << error;
    if (loaded) {
      EXPECT_EQ(*loaded, image);
    } else {
      EXPECT_NE(error.find(c.exactError), std::string::npos) << error;
    }
    error.clear();
    EXPECT_FALSE(
        ImageRecordReader::ScriptBody(c.body, false, ImageRecordReader::Mode::kExact, &error));
    EXPECT_NE(error.find(c.exactError), std::string::npos) << error;
  }
}

// A character name sits in a fixed field ended by NULs. The engine reads the name up to the
// first NUL whatever follows; the disassembler refuses a field it would not write back.
TEST(ScriptDisassemblerTest, NameFieldsTheWriterCannotMakeLoadButDoNotDisassemble) {
  const auto out = Assemble(".globaldata\n.characters \"ab\"\n");
  ASSERT_TRUE(out);
  std::string error;
  const auto body = ScriptImageFile::Body(ScriptImageFile::Global(out->global), &error);
  ASSERT_TRUE(body) << error;
  const size_t nameAt = body->size() - 4 - spt::kGlobalNameSize;  // then the preload count
  ASSERT_EQ(body->at(nameAt), 'a');
  auto junk = *body;
  junk[nameAt + 10] = 'x';  // after the NUL that ends "ab"
  auto unended = *body;
  std::memset(unended.data() + nameAt, 'n', spt::kGlobalNameSize);
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    std::string loadedName;
  };
  const Case cases[] = {
      {"a byte after the name's NUL", junk, "ab"},
      {"a field without a NUL", unended, std::string(spt::kGlobalNameSize, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto loaded =
        ImageRecordReader::GlobalBody(c.body, ImageRecordReader::Mode::kLoad, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->characterNames, std::vector<std::string>{c.loadedName});
    error.clear();
    EXPECT_FALSE(ImageRecordReader::GlobalBody(c.body, ImageRecordReader::Mode::kExact, &error));
    EXPECT_NE(error.find("name list"), std::string::npos) << error;
  }
  EXPECT_TRUE(ImageRecordReader::GlobalBody(*body, ImageRecordReader::Mode::kExact, &error));
}

}  // namespace
}  // namespace kvr::tools::test
