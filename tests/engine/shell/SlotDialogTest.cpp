#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/shell/ModalDialog.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotDialogWindow.h"
#include "engine/shell/SlotFiles.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/graphics/Bitmap.h"
#include "resources/Resources.h"
#include "tests/engine/shell/DialogOwner.h"
#include "tests/support/TempFolder.h"

namespace ui = kvr::ui;

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SlotFilesTest, CommentTextKeepsTheThirdLineWithoutItsLineEnd) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const Case cases[] = {
      {{"a", "b", "c", "d"}, "a\r\nb\r\ncd\r\n"},  // the third line runs on into the fourth
      {{"a", "", "c"}, "a\r\nc"},                  // empty lines are dropped; c is line 2
      {{"", "", "", "d"}, "d\r\n"},
      {{}, ""},
      {{SlotFiles::CommentHint()}, ""},  // the field as it was shown: no comment typed
      {{SlotFiles::CommentHint(), "", ""}, ""},
      {{SlotFiles::CommentHint(), "b"}, SlotFiles::CommentHint() + "\r\nb\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SlotFiles::CommentText(c.lines), c.text);
}

TEST(SlotFilesTest, SlotsAreNamedFromZeroAndLabelledFromOne) {
  TempFolder user;
  const SlotFiles files(user.Path());
  EXPECT_EQ(files.ThumbnailPath(0), user.Path() + "/Thumbs/spd00.sav");
  EXPECT_EQ(files.CommentPath(49), user.Path() + "/Thumbs/std49.sav");
  EXPECT_EQ(files.Label(0), "No 01 Time --/--/--/--:--");
  EXPECT_FALSE(files.ReadComment(0).has_value());
  ASSERT_TRUE(files.MakeFolder());
  ASSERT_TRUE(files.WriteComment(5, "x\r\ny"));
  EXPECT_EQ(files.ReadComment(5), "x\r\ny");
  // No temporary file is left beside the comment.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user / "Thumbs"),
                          std::filesystem::directory_iterator()),
            1);
}

// The engine's side of the dialog, recorded: the capture, the hand-over and its end.
struct FakeEngine {
  bool captureRequested = false;
  bool capturePending = false;
  bool functionLoaded = true;
  std::vector<bool> handed;  // save (true) or load
  bool functionRunning = false;
  std::atomic<int32_t> selected{-1};
  Bitmap thumbnail;

  SlotDialog::Hooks Hooks() {
    SlotDialog::Hooks hooks;
    hooks.requestCapture = [this] { captureRequested = capturePending = true; };
    hooks.capturePending = [this] { return capturePending; };
    hooks.thumbnail = [this] { return &thumbnail; };
    hooks.handFunction = [this](bool save) {
      if (!functionLoaded) return false;
      handed.push_back(save);
      functionRunning = true;
      return true;
    };
    hooks.functionRunning = [this] { return functionRunning; };
    hooks.selectedSlot = &selected;
    return hooks;
  }
};

class SlotDialogTest : public ::testing::Test {
 protected:
  SlotDialogTest() : files_(user_.Path()), dialog_(files_, engine_.Hooks()) {
    EXPECT_TRUE(engine_.thumbnail.Create(80, 60, 24));
    engine_.thumbnail.Row(0)[0] = 0x7F;  // one blue pixel
  }
  TempFolder user_;
  SlotFiles files_;
  FakeEngine engine_;
  SlotDialog dialog_;
};

TEST_F(SlotDialogTest, SavingWaitsForTheCaptureThenWritesTheSlotAndWaitsForTheFunction) {
  engine_.selected = 12;
  dialog_.Open(/*saveMode=*/true);
  EXPECT_EQ(engine_.selected, -1);
  EXPECT_TRUE(engine_.captureRequested);
  EXPECT_FALSE(dialog_.ButtonsEnabled());
  EXPECT_EQ(dialog_.Rows()[0].comment, SlotDialog::CommentHint());
  // Before the capture is taken a choice is not possible.
  dialog_.Choose(0, {"early"});
  EXPECT_FALSE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kOpen);
  EXPECT_FALSE(std::filesystem::exists(files_.CommentPath(0)));

  engine_.capturePending = false;
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_TRUE(dialog_.ButtonsEnabled());
  dialog_.ShowPage(3);
  // The dropped empty line still counts: "three" is line 2 and runs on into "four".
  dialog_.Choose(2, {"one", "", "three", "four"});
  EXPECT_EQ(engine_.selected, 17);
  EXPECT_EQ(engine_.handed, std::vector<bool>{true});
  EXPECT_EQ(ReadHostFile(files_.CommentPath(17)), "one\r\nthreefour\r\n");
  const std::string bmp = ReadHostFile(files_.ThumbnailPath(17));
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The page shows the new slot at once.
  EXPECT_EQ(dialog_.Rows()[2].label.substr(0, 11), "No 18 Time ");
  EXPECT_NE(dialog_.Rows()[2].label.find_first_of("0123456789", 11), std::string::npos);
  EXPECT_EQ(dialog_.Rows()[2].thumbnailPath, files_.ThumbnailPath(17));
  EXPECT_EQ(dialog_.Rows()[2].comment, "one\r\nthreefour\r\n");

  // The dialog stays until the function has returned on the script thread.
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kRunningFunction);
}

TEST_F(SlotDialogTest, TheDialogClosesOnlyOnceTheHandedFunctionHasReturned) {
  dialog_.Open(/*saveMode=*/false);
  EXPECT_TRUE(dialog_.ButtonsEnabled());  // loading needs no capture
  EXPECT_FALSE(engine_.captureRequested);
  dialog_.Choose(4, {});
  EXPECT_EQ(engine_.selected, 4);  // an empty slot can be chosen
  EXPECT_EQ(engine_.handed, std::vector<bool>{false});
  EXPECT_FALSE(std::filesystem::exists(user_ / "Thumbs"));  // loading writes nothing
  EXPECT_FALSE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kRunningFunction);
  dialog_.Choose(1, {});  // a second choice meanwhile changes nothing
  EXPECT_EQ(engine_.selected, 4);
  engine_.functionRunning = false;
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
}

TEST_F(SlotDialogTest, WithoutAFunctionOrWithoutAFolderTheDialogStillCloses) {
  engine_.functionLoaded = false;
  // The user folder is a file: nothing can be written, the slot is still chosen.
  std::ofstream(user_ / "blocked") << "x";
  SlotDialog dialog(SlotFiles(user_ / "blocked"), engine_.Hooks());
  dialog.Open(/*saveMode=*/true);
  engine_.capturePending = false;
  EXPECT_TRUE(dialog.Tick());
  dialog.Choose(0, {"c"});
  EXPECT_EQ(engine_.selected, 0);
  EXPECT_EQ(dialog.GetState(), SlotDialog::State::kClosed);
}

// The window: a scripted player turns to page 2 and loads its second slot.
class SlotDialogWindowTest : public SlotDialogTest {
 protected:
  DialogOwner desk_;
  ui::WindowSystem& system_ = desk_.system;
  ui::Hwnd owner_ = desk_.owner;
};

TEST_F(SlotDialogWindowTest, TheScriptedPlayerTurnsThePageAndLoadsASlot) {
  ASSERT_TRUE(files_.MakeFolder());
  ASSERT_TRUE(files_.WriteComment(6, "kept"));
  SlotDialogWindow window(system_, dialog_);
  std::string caption, label, comment, firstComment;
  system_.SetDialogResponder([&](ui::Hwnd dialog, int32_t templateId) {
    EXPECT_EQ(templateId, SlotDialogWindow::kTemplateId);
    caption = system_.GetWindowText(dialog);
    firstComment = ControlText(system_, system_.GetDlgItem(dialog, 1030));
    const ui::Hwnd tab = system_.GetDlgItem(dialog, SlotDialogWindow::kTabId);
    EXPECT_EQ(system_.SendMessage(tab, ui::TCM_GETITEMCOUNT, 0, 0), 10);
    system_.SendMessage(tab, ui::TCM_SETCURSEL, 1, 0);
    ui::NotifyHeader header{tab, SlotDialogWindow::kTabId, ui::TCN_SELCHANGE};
    system_.SendMessage(dialog, ui::WM_NOTIFY, SlotDialogWindow::kTabId,
                        reinterpret_cast<intptr_t>(&header));
    label = system_.GetWindowText(system_.GetDlgItem(dialog, SlotDialogWindow::kFirstLabelId + 1));
    comment = ControlText(system_,
                          system_.GetDlgItem(dialog, SlotDialogWindow::kFirstCommentId + 1));
    system_.SendMessage(system_.GetDlgItem(dialog, SlotDialogWindow::kFirstButtonId + 1),
                        ui::BM_CLICK, 0, 0);
  });
  window.Run(owner_, /*saveMode=*/false);
  EXPECT_EQ(caption, os::Utf8ToCp932Lossy("データロード"));
  EXPECT_EQ(firstComment, SlotDialog::CommentHint());
  EXPECT_EQ(label, "No 07 Time --/--/--/--:--");
  EXPECT_EQ(comment, "kept");
  EXPECT_EQ(engine_.selected, 6);
  EXPECT_EQ(engine_.handed, std::vector<bool>{false});
  EXPECT_TRUE(system_.IsEnabled(owner_));
}

// What the player types in a comment field is what the slot keeps.
TEST_F(SlotDialogWindowTest, TheTypedCommentIsSavedWithTheSlot) {
  SlotDialogWindow window(system_, dialog_);
  system_.SetDialogResponder([&](ui::Hwnd dialog, int32_t) {
    engine_.capturePending = false;
    system_.SendMessage(dialog, ui::WM_TIMER, SlotDialogWindow::kTimerId, 0);
    const ui::Hwnd comment = system_.GetDlgItem(dialog, SlotDialogWindow::kFirstCommentId);
    SetControlText(system_, comment, "typed\r\nby me");
    system_.SendMessage(system_.GetDlgItem(dialog, SlotDialogWindow::kFirstButtonId), ui::BM_CLICK,
                        0, 0);
  });
  window.Run(owner_, /*saveMode=*/true);
  EXPECT_EQ(engine_.selected, 0);
  EXPECT_EQ(ReadHostFile(files_.CommentPath(0)), "typed\r\nby me\r\n");
}

TEST_F(SlotDialogWindowTest, WithoutAPlayerTheDialogIsCancelledAndNothingIsChosen) {
  SlotDialogWindow window(system_, dialog_);
  window.Run(owner_, /*saveMode=*/true);
  EXPECT_EQ(engine_.selected, -1);
  EXPECT_TRUE(engine_.handed.empty());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
}

}  // namespace
