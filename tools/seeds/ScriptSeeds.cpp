// Seeds of the script loader and formatter fuzz targets.
#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/TestImage.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

using namespace testimage;

Image Sample(bool debugText) {
  Image img;
  // Variables are numbered within their type in the order they are added: n is Int 0, grid Int 1
  // and r Rect 0. The expression below uses those numbers directly, so a new Int put before grid
  // would shift it.
  const int32_t n = img.Var(ValueType::Int, "n");
  img.Var(ValueType::Int, "grid", 12, 0, {4, 1});
  img.Var(ValueType::Rect, "r");
  img.Var(ValueType::String, "s", 2);
  img.labels = {1};
  img.Add(spt::op::Parameters, {Local(ValueType::Int, n)});
  // The statement is filled in through this reference before the next Add, which may move the
  // stored statements.
  Statement& text = img.Add(spt::op::TextLine);
  text.textLine.text1 = "voice";
  text.textLine.entries.resize(1);
  Statement& sw = img.Add(spt::op::Switch, {}, {{Local(ValueType::Int, n)}, {}});
  sw.cases = {{1, 1, false}, {0, 2, true}};
  // Operands come before their operators. Subscripts 2 and 3 with grid's {4, 1} give 2 * 4 + 3 * 1
  // = 11, the last of its 12 elements, which is then added to a member of r.
  img.Add(spt::op::Expression,
          {Local(ValueType::Int, 1, 0), Int(2), O(Op::Subscript), Local(ValueType::Int, 1, 1),
           Int(3), O(Op::Subscript), O(Op::CombineIndex), Member(Local(ValueType::Rect, 0), 2),
           O(Op::AddAssign)});
  img.Add(spt::op::Return, {}, {{Global(ValueType::String, 0), Str("tail"), O(Op::Add)}});
  // Runs after the last Add so that each statement gets a text.
  if (debugText)
    for (auto& s : img.statements) s.text = "statement";
  return img;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_script_loader) {
  seeds.Add("sample", Build(Sample(false)));
  seeds.Add("sample-debug", Build(Sample(true), /*debugMode=*/true));
  seeds.Add("empty", Build(Image{}));
  Declarations globals;
  globals[0].push_back({"g"});
  seeds.Add("global-data", BuildGlobalData(globals, 1, {"start"}));
}

// Format text, a NUL, then per argument a type byte (0 int, 1 bool, 2 float, 3 string, 4 timer,
// 5 empty) and four value bytes.
static std::string FormatSeed(std::string format,
                              std::initializer_list<std::pair<uint8_t, int32_t>> args) {
  // Appended as a char, since a "\0" literal would append nothing.
  format += '\0';
  for (auto [type, value] : args) {
    format += static_cast<char>(type);
    // Lowest byte first, so 255 becomes FF 00 00 00, and the pair {0, 7} becomes 00 07 00 00 00
    // with its type byte.
    for (int b = 0; b < 4; ++b) format += static_cast<char>(value >> (8 * b));
  }
  return format;
}

KVR_FUZZ_SEEDS(fuzz_script_format) {
  seeds.Add("score", FormatSeed("Score %04d", {{0, 7}}));
  // The five arguments follow the order of the conversions, one of each type from 0 to 4; %% takes
  // none.
  seeds.Add("mixed",
            FormatSeed("%s_%x.bmp %f %c %d%%", {{3, 5}, {0, 255}, {2, 9}, {1, 1}, {4, 0}}));
}
