// Class 11 end to end: assembled scripts run on this thread (the script thread) and ask a window
// thread for their text-input boxes and dialogs, as kvr-headless does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/commands/EditInput.h"
#include "engine/commands/EditInputCommand.h"
#include "engine/commands/InputDialogRequest.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/shell/HeadlessWindow.h"
#include "platform/os/CodePage.h"
#include "platform/ui/controls/RichEditModel.h"
#include "tests/engine/script/AssembledRun.h"
#include "tests/engine/script/ScriptTestFixture.h"

namespace ui = kvr::ui;

namespace {

// Script literals are written here in UTF-8, but the engine's side holds CP932 bytes, so expected
// and entered texts are converted before they meet a request or a report.
std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

// Each test runs a script to its end and then inspects the box table and the window system. The
// table is global and outlives a test, which is why TearDown resets it by hand.
class InputBoxCommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InstallEditInputCommand(window_.MainWindow());
  }
  void TearDown() override {
    // The boxes live for the run: each test starts with boxes that have no window.
    for (EditInput& box : EditInputTable()) {
      // The window has to be destroyed while the box still holds its handle; once the handle is
      // zero, nothing here could name the window.
      if (box.GetHwnd() != 0) system().DestroyWindow(box.GetHwnd());
      box.handle.Set(0);
      box.rect = Rect();
      box.textColor.Set(255, 255, 255, 255);
      box.imeOpen = false;
    }
    // A runner may capture a test's local variables by reference, so it must not stay installed
    // for the next test.
    SetInputDialogRunner(nullptr);
    TextInputRequest().pending = false;
    NameInputRequest().pending = false;
    ScriptTest::TearDown();
  }

  ui::WindowSystem& system() { return window_.System(); }

  // The result is the script's own return value. The scripts return a different number at each
  // failed check, so the value in a failure message tells which check it was.
  int32_t Run(const std::string& body) { return RunAssembled(source, body); }

  // Runs a function on the window thread, where the boxes' models live.
  template <typename F>
  auto OnWindowThread(F&& f) {
    // The result is handed back through a captured local, so f must return a value of a
    // default-constructible type, and the call must not come back before f has run.
    decltype(f()) value{};
    system().RunOnWindowThread([&] {
      value = f();
      return intptr_t{0};
    });
    return value;
  }

  // TearDown runs before this member is destroyed, so the boxes can still be removed through its
  // window system.
  HeadlessWindow window_;
};

TEST_F(InputBoxCommandTest, ABoxIsCreatedOnceFilledReadLimitedAndDestroyed) {
  // The second CreateBox must leave the existing control alone. With a limit of 2, setting
  // "abcdef" must read back as "ab"; the earlier four-character name was set before the limit and
  // reads back whole.
  ASSERT_EQ(Run(R"(
string s
EditInput.SetBoxRect(3, 10, 20, 210, 50)
EditInput.SetBoxColors(3, 255, 0, 0, 0, 0, 64)
EditInput.CreateBox(3)
EditInput.CreateBox(3)
EditInput.SetBoxText(3, "山田太郎")
s = string(EditInput.GetBoxText(3))
if (s != "山田太郎") { return 1 }
EditInput.SetBoxTextLimit(3, 2)
EditInput.SetBoxText(3, "abcdef")
s = string(EditInput.GetBoxText(3))
if (s != "ab") { return 2 }
EditInput.ShowBox(3, true)
EditInput.SetBoxIme(3, true)
return 0
)"),
            0);
  EditInput& box = EditInputTable()[3];
  const ui::Hwnd control = box.GetHwnd();
  ASSERT_NE(control, 0u);
  // Two CreateBox calls for the same index have made only one child window.
  EXPECT_EQ(system().Children(window_.MainWindow()).size(), 1u);
  EXPECT_EQ(system().GetParent(control), window_.MainWindow());
  EXPECT_EQ(system().GetClassName(control), ui::kRichEditClass);
  const ui::WindowRect rect = system().GetWindowRect(control);
  EXPECT_EQ(rect.left, 10);
  // The script's last two numbers are the right and bottom edges, not a size: a height of 50 from
  // top 20 would have given 70 here.
  EXPECT_EQ(rect.bottom, 50);
  EXPECT_TRUE(system().IsVisible(control));
  EXPECT_TRUE(system().IsTopMost(control));
  EXPECT_EQ(system().GetFocus(), control);
  EXPECT_TRUE(system().IsImeOpen(control));
  EXPECT_EQ(system().GetWindowProc(control), &EditInputWindowProc);
  // The text colour of the box is on its text: red as the control takes colours (0x00BBGGRR).
  EXPECT_EQ(OnWindowThread(
                [&] { return system().State<ui::RichEditModel>(control)->Buffer().AttrAt(0); }),
            0x0000FFu);
  // The last three colour arguments are the background: 0, 0, 64 packs to 0xFF000040, with alpha
  // on top and blue lowest, the reverse of the control's byte order.
  EXPECT_EQ(box.backColor.Packed(), 0xFF000040u);

  // Reading a destroyed box gives an empty text and destroying it again does nothing; neither ends
  // the script, which still returns 0.
  ASSERT_EQ(Run(R"(
string s
EditInput.DestroyBox(3)
s = string(EditInput.GetBoxText(3))
if (s != "") { return 1 }
EditInput.DestroyBox(3)
return 0
)"),
            0);
  EXPECT_EQ(box.GetHwnd(), 0u);
  EXPECT_FALSE(system().IsWindow(control));
  EXPECT_TRUE(system().Children(window_.MainWindow()).empty());
}

TEST_F(InputBoxCommandTest, ARectangleTakesEffectAtTheNextCreation) {
  ASSERT_EQ(Run(R"(
EditInput.SetBoxRect(0, 0, 0, 100, 20)
EditInput.CreateBox(0)
EditInput.SetBoxRect(0, 50, 60, 150, 80)
return 0
)"),
            0);
  EXPECT_EQ(system().GetWindowRect(EditInputTable()[0].GetHwnd()).left, 0);  // not moved
  // Only a new control picks up the stored rectangle, so the box is destroyed and created again,
  // and its left edge goes from 0 to 50.
  ASSERT_EQ(Run("EditInput.DestroyBox(0)\nEditInput.CreateBox(0)\nreturn 0\n"), 0);
  EXPECT_EQ(system().GetWindowRect(EditInputTable()[0].GetHwnd()).left, 50);
}

TEST_F(InputBoxCommandTest, AColourSetBeforeCreationIsAppliedAtCreation) {
  ASSERT_EQ(Run(R"(
EditInput.SetBoxColors(5, 0, 255, 0, 0, 0, 0)
EditInput.CreateBox(5)
EditInput.SetBoxText(5, "x")
return 0
)"),
            0);
  const ui::Hwnd control = EditInputTable()[5].GetHwnd();
  // Green has the same value in either byte order, so this shows that the stored colour reached
  // the control, not how it was packed.
  EXPECT_EQ(OnWindowThread(
                [&] { return system().State<ui::RichEditModel>(control)->Buffer().AttrAt(0); }),
            0x00FF00u);
}

TEST_F(InputBoxCommandTest, HidingABoxStillGivesItTheFocus) {
  ASSERT_EQ(Run(R"(
EditInput.CreateBox(1)
EditInput.SetBoxText(1, "abc")
EditInput.ShowBox(1, false)
return 0
)"),
            0);
  const ui::Hwnd control = EditInputTable()[1].GetHwnd();
  EXPECT_FALSE(system().IsVisible(control));
  EXPECT_EQ(system().GetFocus(), control);
  // Hiding also leaves the stored cursor position at 0, although the box holds three characters.
  EXPECT_EQ(EditInputTable()[1].cursor.pos.Get(), 0);
}

TEST_F(InputBoxCommandTest, TheTextInputDialogCopiesTheTextBackOnlyWhenAccepted) {
  struct Case {
    bool accept;
    int32_t status;  // 1 accepted with the entered text, 0 cancelled with the text kept
  };
  const Case cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    InputDialogRequest seen;
    SetInputDialogRunner([&](uint32_t code, InputDialogRequest& request, HWND owner) {
      EXPECT_EQ(code, kTextInputDialog);
      EXPECT_EQ(owner, window_.MainWindow());
      // The request is copied because the checks on it come after the script has ended. The copy
      // is taken before the answer is written, so strings[2] still holds the initial text.
      seen.strings = request.strings;
      seen.ints = request.ints;
      // OK copies the field into the request; Cancel leaves the request as it was.
      if (c.accept) request.strings[2] = Sjis("花子");
      return c.accept;
    });
    // The script returns 9 when the variable does not match the answer, so a wrong copy back
    // cannot pass for either expected status.
    ASSERT_EQ(Run(R"(
string s
s = "初期値"
if (bool(EditInput.AskText("名前", "名前を入力", s, 7, 10, "決定", "やめる"))) {
  if (s != "花子") { return 9 }
  return 1
}
if (s != "初期値") { return 9 }
return 0
)"),
              c.status)
        << c.accept;
    EXPECT_EQ(seen.strings[0], Sjis("名前"));
    EXPECT_EQ(seen.strings[2], Sjis("初期値"));
    EXPECT_EQ(seen.strings[3], Sjis("決定"));
    EXPECT_EQ(seen.strings[4], Sjis("やめる"));
    // The request does not keep the script's argument order: the 10 given second arrives in
    // ints[0], and the 7 given first in ints[2].
    EXPECT_EQ(seen.ints[0], 10);
    EXPECT_EQ(seen.ints[2], 7);
    EXPECT_FALSE(TextInputRequest().pending);
  }
}

TEST_F(InputBoxCommandTest, WithoutADialogTheStatementsEndNotAccepted) {
  // No runner is installed here, so both statements must come back as not accepted, with the
  // variable left at "a", instead of waiting for an answer.
  ASSERT_EQ(Run(R"(
string first, second
first = "a"
second = "b"
if (bool(EditInput.AskName("名前を入力してください", first, second, 8, 8))) { return 1 }
if (first != "a") { return 2 }
if (bool(EditInput.AskText("c", "l", first, 0, 5, "OK", "Cancel"))) { return 3 }
return 0
)"),
            0);
}

TEST_F(InputBoxCommandTest, TheNameEntryDialogFillsBothEntries) {
  SetInputDialogRunner([](uint32_t code, InputDialogRequest& request, HWND) {
    EXPECT_EQ(code, kNameInputDialog);
    EXPECT_EQ(request.ints[0], 6);
    EXPECT_EQ(request.ints[1], 4);
    // The two entries are strings[1] and strings[2], whereas the text dialog has its single entry
    // in strings[2].
    request.strings[1] = Sjis("山田");
    request.strings[2] = Sjis("花子");
    return true;
  });
  ASSERT_EQ(Run(R"(
string first, second
if (!bool(EditInput.AskName("名前を入力してください", first, second, 6, 4))) { return 1 }
if (first != "山田") { return 2 }
if (second != "花子") { return 3 }
return 0
)"),
            0);
}

TEST_F(InputBoxCommandTest, OpcodesOutsideTheListAnswerUnhandled) {
  // Of the 256 possible opcodes 11 are handled, which leaves 245. Adding a command to the class
  // changes this number.
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::EditInput), 0x100 - 11);
}

using InputBoxCommandDeathTest = ScriptTest;

TEST_F(InputBoxCommandDeathTest, ABoxIndexOutsideTheTableEndsTheEngine) {
  // This fixture has no window thread, which matters because EXPECT_EXIT may fork and a forked
  // child keeps only the calling thread. The main window is 0, as the run ends at the index.
  InstallEditInputCommand(0);
  EXPECT_EXIT(RunAssembled(source, "EditInput.CreateBox(256)\n"), ::testing::ExitedWithCode(255),
              "");
  // The engine ends in a child process, so its message can be read here only from the report file,
  // which holds CP932 text.
  std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(report)), {});
  EXPECT_NE(text.find(Sjis("現在の値は 256 です。")), std::string::npos)
      << os::Cp932ToUtf8Lossy(text);
}

}  // namespace
