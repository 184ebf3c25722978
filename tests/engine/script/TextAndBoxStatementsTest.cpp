/*
 * Runs small source texts through the assembler and the interpreter, and checks what reaches the
 * text host and the message box host. Answers come from the scripted host's rules or, for
 * LateBoxes, from another thread, and the scripts copy them into variables that Expect compares.
 */
#include <thread>

#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"

namespace {

using TextAndBoxStatementsTest = AssembledScriptTest;

TEST_F(TextAndBoxStatementsTest, TextLinesGoToTheTextHost) {
  RunSource("text \"ab\"\ni = 1\ntext voice=2 \"c{wait 10}d\"\n");
  const auto lines = textLines.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "ab");
  // The index is the statement's place in the script: the assignment between the two texts takes
  // 2, so the second text is 3.
  EXPECT_EQ(lines[0].index, 1);
  EXPECT_EQ(lines[1].text, "cd");
  EXPECT_EQ(lines[1].index, 3);
  EXPECT_EQ(lines[1].script, "main.spt");
}

TEST_F(TextAndBoxStatementsTest, BoxesShowFormattedTextAndAnswer) {
  // Answers No to the box captioned "ask"; the other boxes get their default answer.
  boxes.AddRule({"ask", "", box::kIdNo});
  RunSource(
      "MessageBox(\"note\", \"score %d\", 42)\n"
      "AskBox(3, 2, \"ask\", \"sure %s?\", \"now\")\n"
      "PushResults\n"
      "r = ResultInt\n"
      "AskBox(4, 1, \"other\", \"x\")\n");
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "note");
  EXPECT_EQ(shown[0].text, "score 42");
  EXPECT_EQ(shown[0].type, box::kOk | box::kIconInformation);
  EXPECT_EQ(shown[1].text, "sure now?");
  // The first argument of AskBox picks the buttons and the second the icon: 3 and 2 here, 4 and 1
  // in the last box.
  EXPECT_EQ(shown[1].type, box::kYesNoCancel | box::kIconQuestion);
  EXPECT_EQ(shown[2].type, box::kAbortRetryIgnore | box::kIconError);
  // No on a yes/no/cancel box: 7 - 1; the abort default of the last box: 3 - 1.
  Expect("r=6 RI=2");
}

// Answers boxes later, from another thread, as a window thread would.
class LateBoxes : public ScriptedMessageBoxHost {
 public:
  void PostMessageBox(std::shared_ptr<BoxRequest> request) override {
    // The thread holds its own share of the request, which therefore lives until it is answered.
    threads.emplace_back([request] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      request->Complete(box::kNoBox);
    });
  }
  ~LateBoxes() override {
    // No answering thread may outlive the host.
    for (auto& t : threads) t.join();
  }
  std::vector<std::thread> threads;
};

TEST_F(TextAndBoxStatementsTest, ABoxAnsweredLaterOrNeverShownEndsTheWait) {
  LateBoxes late;
  Runtime().boxes = &late;
  // The statement re-runs without evaluating its arguments again (i++ once).
  RunSource("AskBox(0, 0, \"c\", \"%d\", i++)\nPushResults\nr = ResultInt\n");
  // The script sees the answer less one here too, so a box that was not shown gives -2.
  Expect("r=-2 i=1");
  // late is destroyed at the end of this test, before TearDown, so the runtime must stop pointing
  // at it.
  Runtime().boxes = &boxes;
}

using TextAndBoxStatementsDeathTest = TextAndBoxStatementsTest;

TEST_F(TextAndBoxStatementsDeathTest, AskBoxArgumentsOutOfRangeAreFatal) {
  // Buttons 4 and icon 2 are accepted above, so 5 and 3 are the first values out of range. The
  // message counts arguments from 1.
  EXPECT_EXIT(RunSource("AskBox(5, 0, \"c\", \"t\")"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("1 番目の引数は設定範囲を超えています。"));
  EXPECT_EXIT(RunSource("AskBox(0, 3, \"c\", \"t\")"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("2 番目の引数は設定範囲を超えています。"));
}

}  // namespace
