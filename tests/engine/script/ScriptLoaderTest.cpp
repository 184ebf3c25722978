/*
 * Checks what the script loader accepts, what it refuses and how the script table keeps what was
 * loaded. The tests build an Image in memory, turn it into body bytes with Body and scramble those
 * with Scramble (Build does both). The bytes then go straight to LoadImage, or into the fixture's
 * source so that the table loads them by name. Damage is done to the records or to the unscrambled
 * body, so a refusal comes from the content and not from a spoilt scramble.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptTable.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using namespace testimage;

// The tests below address these records by position: statement 1 is the text line, 2 the switch, 3
// the expression and 4 the return. Adding or moving a record means checking the damage cases, the
// patched byte offsets and the round trip.
Image SampleImage() {
  Image img;
  img.unloadAfterCall = true;
  const int32_t n = img.Var(ValueType::Int, "n");
  img.Var(ValueType::String, "s", 3);
  img.Var(ValueType::Rect, "r");
  img.Var(ValueType::Sprite, "sp", 2);
  // Second in the int list, after n, so the valid local int indexes are 0 and 1.
  img.Var(ValueType::Int, "ref", 1, /*isReference=*/1);
  img.labels = {2, 4};
  img.Add(spt::op::Parameters, {Local(ValueType::Int, n)});
  // Add returns a reference into the statement vector, which the next Add may move, so text must
  // be filled before sw is added.
  Statement& text = img.Add(spt::op::TextLine);
  text.textLine.words = {1, 2, 3, 4};
  text.textLine.entries.resize(2);
  // Only one word of the second entry differs from the defaults, which shows whether the entries
  // keep their order.
  text.textLine.entries[1].words[2] = 9;
  text.textLine.text1 = "voice";
  Statement& sw = img.Add(spt::op::Switch, {}, {{Local(ValueType::Int, n)}, {}});
  // Offsets count from the switch itself, at index 2. The second case is the default.
  sw.cases = {{1, 1, false}, {0, 2, true}};
  sw.text = "switch n";
  img.Add(spt::op::Expression, {Local(ValueType::Int, n), Float(2.5f), O(Op::AddAssign)});
  // Tokens are in postfix order: n, then "tail", then the operator that takes both.
  img.Add(spt::op::Return, {}, {{Local(ValueType::Int, n), Str("tail"), O(Op::Add)}});
  return img;
}

// Loads into a script that is dropped on return, so callers learn only whether the load succeeded.
// Global tokens are checked against the runtime's current globals.
void LoadBytes(std::vector<uint8_t> bytes, bool debugMode, bool& ok) {
  Script s;
  ok = s.LoadImage(bytes, Runtime().globals, debugMode);
}

// No test here calls SetGlobals, so the globals stay without declarations; the damage case with a
// global index depends on that.
class ScriptLoaderTest : public ScriptTest {};

TEST_F(ScriptLoaderTest, RoundTripsEveryRecordInBothModes) {
  for (bool debugMode : {false, true}) {
    SCOPED_TRACE(debugMode);
    const Image img = SampleImage();
    Script s;
    auto bytes = Scramble(Body(img, debugMode));
    ASSERT_TRUE(s.LoadImage(bytes, Runtime().globals, debugMode)) << s.LoadError();
    EXPECT_TRUE(s.unloadAfterCall);
    EXPECT_FALSE(s.uninterruptible);
    EXPECT_EQ(s.labels, img.labels);
    ASSERT_EQ(s.StatementCount(), 5);
    EXPECT_EQ(s.Vars<ValueType::String>()[0].count, 3);
    EXPECT_EQ(s.Vars<ValueType::Sprite>()[0].elements.size(), 2u);
    // The reference has no storage of its own after loading: its element slot exists but is null.
    EXPECT_EQ(s.Vars<ValueType::Int>()[1].elements[0], nullptr);
    const Statement& text = s.statements[1];
    EXPECT_EQ(text.textLine.words, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(text.textLine.entries.at(1).words[2], 9);
    EXPECT_EQ(text.textLine.text1, "voice");
    const Statement& sw = s.statements[2];
    // The statement's source text survives only in debug mode; without it the field must come back
    // empty, not with stray bytes.
    EXPECT_EQ(sw.text, debugMode ? "switch n" : "");
    ASSERT_EQ(sw.cases.size(), 2u);
    EXPECT_TRUE(sw.cases[1].isDefault);
    ASSERT_EQ(sw.arguments.size(), 2u);
    // The switch was given an empty second argument. It must stay an argument of its own, or later
    // ones would change position.
    EXPECT_TRUE(sw.arguments[1].empty());
    EXPECT_FLOAT_EQ(s.statements[3].expression[1].floatValue, 2.5f);
    EXPECT_EQ(s.statements[4].arguments[0][1].text, "tail");
  }
}

TEST_F(ScriptLoaderTest, EmptyScriptLoadsAndReturnsAtOnce) {
  // With no statements there is nothing to return from explicitly, yet the run must end with
  // Return instead of reading statement 0.
  source.files["empty.spt"] = Scramble(Body(Image{}));
  Script* s = Runtime().scripts.Load("empty.spt");
  EXPECT_EQ(s->StatementCount(), 0);
  EXPECT_EQ(RunScript("empty.spt"), ExecuteResult::Return);
}

// The caller tells the loader which mode to read. Debug bodies carry statement texts, so reading
// in the wrong mode takes one field for another; both directions must end in a refusal.
TEST_F(ScriptLoaderTest, DebugModeMismatchFailsCleanly) {
  bool ok = true;
  LoadBytes(Scramble(Body(SampleImage(), true)), false, ok);
  EXPECT_FALSE(ok);
  LoadBytes(Scramble(Body(SampleImage(), false)), true, ok);
  EXPECT_FALSE(ok);
}

TEST_F(ScriptLoaderTest, EveryTruncationFailsCleanly) {
  // Without the byte shuffle every prefix keeps the bytes of the full image in place.
  const auto full = Scramble(Body(SampleImage()), /*row=*/5, /*kind=*/3);
  // Stops one byte short of the full image, which would load. The first sizes cut into the
  // four-byte header, the rest into the body.
  for (size_t size = 0; size < full.size(); ++size) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    Script s;
    EXPECT_FALSE(s.LoadImage(cut, Runtime().globals, false)) << "size " << size;
    // A refused image must leave no statements behind, however far the reading got.
    EXPECT_EQ(s.StatementCount(), 0);
  }
}

// One way to spoil a sound image; the name appears in the trace when a case fails.
struct Damage {
  const char* name;
  std::function<void(Image&)> apply;
};

TEST_F(ScriptLoaderTest, DamagedImagesAreRejected) {
  // Next and case offsets are relative, labels absolute. With five statements, 4 + 2, 2 + 4 and
  // label 6 all give 6, past the end, while 1 - 2 = -1 lies before the start. Local int index 2 is
  // one past n and ref.
  const Damage cases[] = {
      {"operand kind 38", [](Image& i) { i.statements[3].expression[1].kind = 38; }},
      {"local index past the list", [](Image& i) { i.statements[3].expression[0].index = 2; }},
      {"global index with no globals",
       [](Image& i) { i.statements[3].expression[0].kind = spt::GlobalKind(ValueType::Int); }},
      {"dimension 32", [](Image& i) { i.statements[3].expression[0].dimension = 32; }},
      {"operator on an empty stack",
       [](Image& i) {
         // Put in front, the operator finds no operand, although the rest of the expression is
         // still sound. The loader therefore has to follow the stack depth token by token.
         i.statements[3].expression.insert(i.statements[3].expression.begin(), O(Op::Not));
       }},
      {"next past the end", [](Image& i) { i.statements[4].next = 2; }},
      {"next before the start", [](Image& i) { i.statements[1].next = -2; }},
      {"case past the end", [](Image& i) { i.statements[2].cases[0].offset = 4; }},
      {"label past the end", [](Image& i) { i.labels[0] = 6; }},
      {"negative label", [](Image& i) { i.labels[1] = -1; }},
      {"negative element count", [](Image& i) { i.locals[0][0].count = -1; }},
      {"huge element count", [](Image& i) { i.locals[3][0].count = 0x7FFFFFFF; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh sample, so exactly one thing is wrong with it.
    Image img = SampleImage();
    c.apply(img);
    bool ok = true;
    LoadBytes(Build(img), false, ok);
    EXPECT_FALSE(ok);
  }
  // The same images are accepted before the damage.
  bool ok = false;
  // Without this check the cases above would also pass if the sample itself were refused.
  LoadBytes(Build(SampleImage()), false, ok);
  EXPECT_TRUE(ok);
}

TEST_F(ScriptLoaderTest, RawCountsBeyondTheDataAreRejected) {
  auto body = Body(SampleImage());
  struct {
    // Position in the unscrambled body, where both offsets used here hold a count.
    size_t offset;
    int32_t value;
  } patches[] = {{0, 0x7FFFFFFF}, {0, -5}, {16, 0x10000000}, {16, -1}};
  for (const auto& p : patches) {
    auto damaged = body;
    // Writes the count lowest byte first: 0x10000000 becomes 00 00 00 10, and -5 becomes FB FF FF
    // FF.
    for (int b = 0; b < 4; ++b) damaged[p.offset + b] = static_cast<uint8_t>(p.value >> (8 * b));
    bool ok = true;
    LoadBytes(Scramble(damaged), false, ok);
    EXPECT_FALSE(ok) << p.offset << " " << p.value;
  }
}

// Images that hold more than the engine needs, or values it only looks at when it runs them,
// load; what they do is decided when they run.
TEST_F(ScriptLoaderTest, ImagesWithBytesTheEngineDoesNotNeedLoad) {
  // n = 5 as the fourth statement, then n += 1 (the expression the cases damage), return n.
  const auto image = [](const std::function<void(Image&)>& damage) {
    Image img;
    const int32_t n = img.Var(ValueType::Int, "n");
    img.Var(ValueType::Rect, "r");
    img.Add(spt::op::Parameters);
    img.Add(spt::op::Expression, {Local(ValueType::Int, n), Int(5), O(Op::Assign)});
    // Does nothing, so the opcode cases can replace it and still expect 5 + 1 = 6.
    img.Add(spt::op::Pass);
    img.Add(spt::op::Expression, {Local(ValueType::Int, n), Int(1), O(Op::AddAssign)});
    img.Add(spt::op::Return, {}, {{Local(ValueType::Int, n)}});
    // Runs after all statements are in place, since the cases reach them by index.
    damage(img);
    return Body(img);
  };
  const auto withTail = [](std::vector<uint8_t> body) {
    // The bytes are added before scrambling, so the loader meets them as plain data after the last
    // record.
    body.insert(body.end(), {1, 2, 3, 4, 5});
    return body;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    int32_t result;  // the returned int
  } cases[] = {
      {"as written", image([](Image&) {}), 6},
      {"bytes after the last statement", withTail(image([](Image&) {})), 6},
      // Nothing runs: the register keeps what it held.
      {"an empty script with bytes after its count", withTail(Body(Image{})), -1},
      // No command: the statement runs as Next.
      {"opcode of the class without a command",
       image([](Image& i) { i.statements[2].opcode = 0x1900; }), 6},
      {"opcode beyond the classes", image([](Image& i) { i.statements[2].opcode = 0x1C00; }), 6},
      {"negative opcode", image([](Image& i) { i.statements[2].opcode = -1; }), 6},
      // An unknown operator does nothing and pops one operand: n keeps 5.
      {"operator code 39", image([](Image& i) { i.statements[3].expression[2].op = 39; }), 5},
      {"operator code -7", image([](Image& i) { i.statements[3].expression[2].op = -7; }), 5},
      // The kind makes a token an operand, whatever its operator field says.
      {"operand with an operator code",
       image([](Image& i) { i.statements[3].expression[1].op = 12; }), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one name, and the table hands out a script it already holds. Without
    // clearing, each case would run the first one's script.
    Runtime().scripts.Clear();
    source.files["t.spt"] = Scramble(c.body);
    Script* s = Runtime().scripts.TryLoad("t.spt");
    ASSERT_NE(s, nullptr);
    // A value no returning case gives, so a run that sets no result shows as -1 and not as the
    // previous case's number.
    Runtime().stateStack.current.resultInt = -1;
    EXPECT_EQ(RunScript("t.spt"), ExecuteResult::Return);
    EXPECT_EQ(Runtime().stateStack.current.resultInt, c.result);
  }
}

TEST_F(ScriptLoaderTest, TextLengthsOfZeroOrLessMeanNoText) {
  Image img;
  img.Add(spt::op::Parameters);
  // An integer token has no text, so changing its length word leaves no text bytes over in the
  // body.
  img.Add(spt::op::Return, {}, {{Int(4)}});
  auto body = Body(img);
  // The Return's one argument token is the last record: its text length word sits 13 bytes
  // before the end (4 words, the bool and the float follow it).
  const size_t lengthAt = body.size() - 13;
  // Zero is the boundary; -3 shows that a negative length is not taken as a size.
  for (int32_t length : {0, -3}) {
    SCOPED_TRACE(length);
    for (int b = 0; b < 4; ++b) body[lengthAt + b] = static_cast<uint8_t>(length >> (8 * b));
    Script s;
    auto bytes = Scramble(body);
    ASSERT_TRUE(s.LoadImage(bytes, Runtime().globals, false)) << s.LoadError();
    EXPECT_EQ(s.statements[1].arguments[0][0].text, "");
    EXPECT_EQ(s.statements[1].arguments[0][0].intValue, 4);
  }
}

// The header's scramble parameters are used, not judged: a bit row outside 0-7 leaves the bits
// as they are, and the image is read as it stands.
TEST_F(ScriptLoaderTest, AnUnknownBitRowReadsTheBodyAsItIs) {
  // Row 8 is the first value past the valid range, and kind 3 leaves the bytes in their places.
  // Both are masked as the loader expects, and two zero bytes complete the header.
  std::vector<uint8_t> bytes = {8 ^ spt::kHeaderMask, 3 ^ spt::kHeaderMask, 0, 0};
  const auto body = Body(SampleImage());
  bytes.insert(bytes.end(), body.begin(), body.end());
  Script s;
  ASSERT_TRUE(s.LoadImage(bytes, Runtime().globals, false)) << s.LoadError();
  EXPECT_EQ(s.StatementCount(), 5);
  // One byte short of the header, so there is no body to read and the load fails.
  std::vector<uint8_t> headerOnly = {8 ^ spt::kHeaderMask, 3 ^ spt::kHeaderMask, 0};
  EXPECT_FALSE(s.LoadImage(headerOnly, Runtime().globals, false));
}

using ScriptLoaderDeathTest = ScriptLoaderTest;

// A member number outside the type's members loads; using it is the runtime error.
TEST_F(ScriptLoaderDeathTest, AMemberOutsideTheTableIsARuntimeErrorWhenUsed) {
  Image img;
  img.Var(ValueType::Rect, "r");
  img.Add(spt::op::Parameters);
  // Assigns 1 to member 4 of r. The token is well formed, so only evaluating it can reveal the bad
  // member.
  img.Add(spt::op::Expression, {Member(Local(ValueType::Rect, 0), 4), Int(1), O(Op::Assign)});
  source.files["member.spt"] = Build(img);
  ASSERT_NE(Runtime().scripts.TryLoad("member.spt"), nullptr);
  // The run happens in a child process, so its exit with 255 does not end the test program.
  EXPECT_EXIT(RunScript("member.spt"), ::testing::ExitedWithCode(255),
              os::Cp932ToUtf8Lossy(Msg(RuntimeMessage::InvalidMember)));
}

TEST_F(ScriptLoaderTest, TableFoldsCaseAndSparesThePendingScript) {
  source.files["Scene1.spt"] = Build(SampleImage());
  ScriptTable& table = Runtime().scripts;
  Script* a = table.Load("Scene1.spt");
  // The key is the lower-cased name; the file name is used unchanged for loading only.
  Script* b = table.Load("SCENE1.SPT");
  EXPECT_EQ(a, b);
  // The second name differs only in case, so it finds the loaded script and the source is not read
  // again.
  EXPECT_EQ(source.loads, 1);
  EXPECT_EQ(a->name, "Scene1.spt");
  // Find compares the key as given. Load folds the case, Find does not, so callers must pass the
  // lower-cased name.
  EXPECT_EQ(table.Find("Scene1.spt"), nullptr);
  EXPECT_EQ(table.Find("scene1.spt"), a);
  Runtime().pendingScript = a;
  // The pending script is still to be run, so Erase must leave it in the table; once the mark is
  // gone the same call removes it.
  table.Erase(a);
  EXPECT_EQ(table.Find("scene1.spt"), a);
  Runtime().pendingScript = nullptr;
  table.Erase(a);
  EXPECT_EQ(table.Find("scene1.spt"), nullptr);
}

TEST_F(ScriptLoaderTest, MissingScriptIsFatalAndNamesTheKey) {
  // The message shows the folded key, not the name as asked for.
  EXPECT_EXIT(Runtime().scripts.Load("Missing.spt"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("関数[ missing.spt ]のﾛｰﾄﾞに失敗しました"));
  // An empty name is refused with a message of its own.
  EXPECT_EXIT(Runtime().scripts.Load(""), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("無名関数をﾛｰﾄﾞしようとしました。"));
}

}  // namespace
