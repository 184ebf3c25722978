#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/DataMessages.h"
#include "engine/commands/FileObject.h"
#include "engine/shell/ModalDialog.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotDialogWindow.h"
#include "engine/shell/SlotFiles.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Bitmap.h"
#include "resources/Resources.h"
#include "tests/engine/shell/DialogOwner.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnwritableFile.h"

namespace ui = kvr::ui;

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, sorted: what a save leaves behind.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
  ASSERT_TRUE(os::FileSystem::MakeDirectories(files.Folder()));
  WriteHostFile(files.CommentPath(5), "x\r\ny");
  EXPECT_EQ(files.ReadComment(5), "x\r\ny");
  EXPECT_EQ(SlotFiles::GroupTag(7), "slot07");
}

// The engine's side of the dialog, recorded: the capture, the hand-over and what became of the
// function, the game's end and the boxes that tell the player. The handed function runs on the
// test's thread, as it would on the script thread: what runs before it, then `function`.
struct FakeEngine {
  using Outcome = HandedFunction::Outcome;
  bool captureRequested = false;
  bool capturePending = false;
  // What a function handed now becomes at once (kWaiting: it runs until the test says).
  Outcome onHanding = Outcome::kWaiting;
  std::vector<bool> handed;  // save (true) or load
  Outcome outcome = Outcome::kWaiting;
  bool gameEnding = false;
  std::vector<std::string> told;
  std::atomic<int32_t> selected{-1};
  Bitmap thumbnail;
  HandedFunction::Around around;
  // What the game's function does while it runs.
  std::function<void()> function;

  void End(Outcome how) {
    if (around.afterwards) around.afterwards(how);
    outcome = how;
  }

  SlotDialog::Hooks Hooks() {
    SlotDialog::Hooks hooks;
    hooks.requestCapture = [this] { captureRequested = capturePending = true; };
    hooks.capturePending = [this] { return capturePending; };
    hooks.thumbnail = [this] { return &thumbnail; };
    // The function's end, as the script thread would meet it: what runs afterwards first.
    hooks.handFunction = [this](bool save, HandedFunction::Around then) {
      handed.push_back(save);
      around = std::move(then);
      if (around.beforehand && !around.beforehand()) {
        End(Outcome::kSkipped);
        return;
      }
      if (function) function();
      if (onHanding != Outcome::kWaiting) End(onHanding);
    };
    hooks.functionOutcome = [this] { return outcome; };
    hooks.gameEnding = [this] { return gameEnding; };
    hooks.tellPlayer = [this](const std::string& text) { told.push_back(text); };
    hooks.selectedSlot = &selected;
    return hooks;
  }
};

class SlotDialogTest : public ::testing::Test {
 protected:
  using Outcome = HandedFunction::Outcome;
  SlotDialogTest() : files_(user_.Path()), dialog_(files_, engine_.Hooks()) {
    EXPECT_TRUE(engine_.thumbnail.Create(80, 60, 24));
    engine_.thumbnail.Row(0)[0] = 0x7F;  // one blue pixel
  }
  // Opens in save mode with the capture taken.
  void OpenToSave(SlotDialog& dialog) {
    dialog.Open(/*saveMode=*/true);
    engine_.capturePending = false;
    EXPECT_TRUE(dialog.Tick());
  }
  TempFolder user_;
  SlotFiles files_;
  FakeEngine engine_;
  SlotDialog dialog_;
};

TEST_F(SlotDialogTest, SavingWaitsForTheCaptureThenForTheFunctionAndOnlyThenWritesTheSlot) {
  engine_.selected = 12;
  dialog_.Open(/*saveMode=*/true);
  EXPECT_EQ(engine_.selected, -1);
  EXPECT_TRUE(engine_.captureRequested);
  EXPECT_FALSE(dialog_.ButtonsEnabled());
  EXPECT_EQ(dialog_.Rows()[0].comment, SlotFiles::CommentHint());
  // Before the capture is taken a choice is not possible.
  dialog_.Choose(0, {"early"});
  EXPECT_FALSE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kOpen);
  EXPECT_TRUE(engine_.handed.empty());

  engine_.capturePending = false;
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_TRUE(dialog_.ButtonsEnabled());
  dialog_.ShowPage(3);
  // The dropped empty line still counts: "three" is line 2 and runs on into "four".
  dialog_.Choose(2, {"one", "", "three", "four"});
  EXPECT_EQ(engine_.selected, 17);
  EXPECT_EQ(engine_.handed, std::vector<bool>{true});
  // Nothing is written while the game's save function runs; the dialog waits for it.
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kRunningFunction);
  EXPECT_FALSE(dialog_.Tick());
  EXPECT_FALSE(std::filesystem::exists(files_.ThumbnailPath(17)));
  EXPECT_FALSE(std::filesystem::exists(files_.CommentPath(17)));
  // A capture taken meanwhile does not change the slot's picture.
  engine_.thumbnail.Row(0)[0] = 0x11;

  engine_.End(Outcome::kReturned);
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
  EXPECT_EQ(ReadHostFile(files_.CommentPath(17)), "one\r\nthreefour\r\n");
  const std::string bmp = ReadHostFile(files_.ThumbnailPath(17));
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  Bitmap written;
  LoadRequest request;
  request.name = files_.ThumbnailPath(17);
  ASSERT_TRUE(written.Load(request));
  EXPECT_EQ(written.Row(0)[0], 0x7F);
  // The page shows the new slot.
  EXPECT_EQ(dialog_.Rows()[2].label.substr(0, 11), "No 18 Time ");
  EXPECT_NE(dialog_.Rows()[2].label.find_first_of("0123456789", 11), std::string::npos);
  EXPECT_EQ(dialog_.Rows()[2].thumbnailPath, files_.ThumbnailPath(17));
  EXPECT_EQ(dialog_.Rows()[2].comment, "one\r\nthreefour\r\n");
  EXPECT_TRUE(engine_.told.empty());
  // Nothing of the commit is left beside the slot's files.
  EXPECT_EQ(Names(files_.Folder()), (std::vector<std::string>{"spd17.sav", "std17.sav"}));
}

TEST_F(SlotDialogTest, TheDialogClosesOnlyOnceTheHandedFunctionHasReturned) {
  dialog_.Open(/*saveMode=*/false);
  EXPECT_TRUE(dialog_.ButtonsEnabled());  // loading needs no capture
  EXPECT_FALSE(engine_.captureRequested);
  dialog_.Choose(4, {});
  EXPECT_EQ(engine_.selected, 4);  // an empty slot can be chosen
  EXPECT_EQ(engine_.handed, std::vector<bool>{false});
  EXPECT_FALSE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kRunningFunction);
  dialog_.Choose(1, {});  // a second choice meanwhile changes nothing
  EXPECT_EQ(engine_.selected, 4);
  engine_.End(Outcome::kReturned);
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
  EXPECT_FALSE(std::filesystem::exists(user_ / "Thumbs"));  // loading writes nothing
}

// What became of the save function decides whether the slot is written: a save is all or
// nothing. A game without a save function may save its data itself once the dialog has closed,
// so the slot is written then as well.
TEST_F(SlotDialogTest, TheSlotIsWrittenOnlyWhenTheSaveFunctionReturnedOrTheGameHasNone) {
  const struct {
    Outcome outcome;
    bool written;
  } cases[] = {{Outcome::kReturned, true}, {Outcome::kSkipped, true}, {Outcome::kNotRun, false}};
  for (const auto& c : cases) {
    TempFolder user;
    SlotDialog dialog(SlotFiles(user.Path()), engine_.Hooks());
    engine_.onHanding = c.outcome;
    OpenToSave(dialog);
    dialog.Choose(0, {"c"});
    EXPECT_EQ(dialog.GetState(), SlotDialog::State::kClosed);
    EXPECT_EQ(std::filesystem::exists(user / "Thumbs/spd00.sav"), c.written);
    EXPECT_EQ(std::filesystem::exists(user / "Thumbs/std00.sav"), c.written);
    EXPECT_EQ(Names(user / "Thumbs").size(), c.written ? 2u : 0u);
  }
  EXPECT_TRUE(engine_.told.empty());
}

// A slot is one commit of the save function's files, the thumbnail and the comment: when any of
// them fails, or the game ends before the function returns, every file of the slot stays as it
// was and nothing of the save is left behind. The player is told which file kept the slot from
// being saved, the function's own too.
TEST_F(SlotDialogTest, TheSlotsFilesAreAllNewOrAllAsTheyWere) {
  enum class Fault { kNone, kDataFile, kDataOpen, kDataFolder, kThumbnail, kComment, kGameEnds };
  const struct {
    Fault fault;
    bool saved;
    bool told;      // by the dialog
    int error = 0;  // of the data file's open
  } cases[] = {
      {Fault::kNone, true, false},
      {Fault::kDataFile, false, true},
      // The function tests the open's result and goes on: the save is dropped all the same.
      {Fault::kDataOpen, false, true, EIO},
      {Fault::kDataOpen, false, true, ENOSPC},
      {Fault::kDataOpen, false, true, EACCES},
      {Fault::kDataFolder, false, true},
      {Fault::kThumbnail, false, true},
      {Fault::kComment, false, true},
      {Fault::kGameEnds, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault) * 1000 + c.error);
    TempFolder user;
    const SlotFiles files(user.Path());
    const std::string data = user / "slot02.dat";
    ASSERT_TRUE(os::FileSystem::MakeDirectories(files.Folder()));
    WriteHostFile(data, "old data");
    WriteHostFile(files.ThumbnailPath(2), "old thumbnail");
    WriteHostFile(files.CommentPath(2), "old comment");
    // The data file fails as it lands (a folder holds the name it is gathered under), the
    // engine's files as they are made.
    if (c.fault == Fault::kDataFile) std::filesystem::create_directory(data + ".slot02");
    std::optional<UnwritableAt> unwritable;
    if (c.fault == Fault::kThumbnail) unwritable.emplace(files.ThumbnailPath(2));
    if (c.fault == Fault::kComment) unwritable.emplace(files.CommentPath(2));
    if (c.fault == Fault::kDataOpen) unwritable.emplace(data, c.error);
    if (c.fault == Fault::kDataFolder) {
      std::filesystem::remove(data);
      std::filesystem::create_directory(data);
    }
    // The game's save function writes its file as its File statements do.
    bool closed = false;
    engine_.function = [&] {
      FileObject file;
      if (!file.OpenWrite(data)) return;
      const std::string bytes = "new data";
      file.Output()->assign(bytes.begin(), bytes.end());
      closed = file.Close();
    };
    engine_.onHanding = c.fault == Fault::kGameEnds ? Outcome::kNotRun : Outcome::kReturned;
    engine_.told.clear();
    SlotDialog dialog(files, engine_.Hooks());
    OpenToSave(dialog);
    dialog.ShowPage(0);
    dialog.Choose(2, {"new comment"});
    EXPECT_EQ(dialog.GetState(), SlotDialog::State::kClosed);
    const bool opened = c.fault != Fault::kDataOpen && c.fault != Fault::kDataFolder;
    EXPECT_EQ(closed, opened && c.fault != Fault::kDataFile);
    if (c.fault == Fault::kDataFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(data));
      std::filesystem::remove(data);
      WriteHostFile(data, "old data");
    }
    EXPECT_EQ(ReadHostFile(data), c.saved ? "new data" : "old data");
    EXPECT_EQ(ReadHostFile(files.CommentPath(2)), c.saved ? "new comment\r\n" : "old comment");
    EXPECT_EQ(ReadHostFile(files.ThumbnailPath(2)).substr(0, 2), c.saved ? "BM" : "ol");
    unwritable.reset();
    std::filesystem::remove(data + ".slot02");
    EXPECT_EQ(Names(files.Folder()), (std::vector<std::string>{"spd02.sav", "std02.sav"}));
    EXPECT_EQ(Names(user.Path()), (std::vector<std::string>{"Thumbs", "slot02.dat"}));
    ASSERT_EQ(engine_.told.size(), c.told ? 1u : 0u);
    if (c.told) {
      const std::string failed = c.fault == Fault::kThumbnail ? files.ThumbnailPath(2)
                                 : c.fault == Fault::kComment ? files.CommentPath(2)
                                                              : data;
      EXPECT_EQ(engine_.told[0], DataText(DataMessage::WriteFailed, failed));
    }
  }
  engine_.function = nullptr;
}

// A save that a kill cut short before its commit is dropped before the load function reads the
// slot, and one cut short after its commit is finished: the function sees a whole slot.
TEST_F(SlotDialogTest, TheSlotIsPutInOrderBeforeTheLoadFunctionReadsIt) {
  const std::string data = user_ / "slot04.dat";
  ASSERT_TRUE(os::FileSystem::MakeDirectories(files_.Folder()));
  const std::string folder = files_.Folder();
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed);
    WriteHostFile(data, "old data");
    WriteHostFile(files_.CommentPath(4), "old comment");
    WriteCutSlotSave(user_.Path(), "slot04",
                     {{data, "user", "slot04.dat", "new data"},
                      {files_.CommentPath(4), "slots", "std04.sav", "new comment"}},
                     committed);
    std::string seen;
    engine_.function = [&] { seen = ReadHostFile(data) + "/" + *files_.ReadComment(4); };
    engine_.onHanding = Outcome::kReturned;
    dialog_.Open(/*saveMode=*/false);
    dialog_.Choose(4, {});
    EXPECT_EQ(engine_.selected, 4);
    EXPECT_EQ(seen, committed ? "new data/new comment" : "old data/old comment");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"std04.sav"});
    EXPECT_EQ(Names(user_.Path()), (std::vector<std::string>{"Thumbs", "slot04.dat"}));
  }
  engine_.function = nullptr;
}

// A slot that cannot be put in order (its manifest names a file above the user folder) is not
// loaded: the load function does not run, the player is told which file, and the manifest stays.
TEST_F(SlotDialogTest, ASlotThatCannotBePutInOrderIsNotLoaded) {
  ASSERT_TRUE(os::FileSystem::MakeDirectories(files_.Folder()));
  const std::string manifest = files_.Folder() + "/slot04.commit";
  WriteHostFile(
      manifest,
      cutsave::Manifest(files_.Folder(), cutsave::RemoveLine("user", "../victim.txt"), "slot04"));
  bool ran = false;
  engine_.function = [&] { ran = true; };
  engine_.onHanding = Outcome::kReturned;
  engine_.told.clear();
  dialog_.Open(/*saveMode=*/false);
  dialog_.Choose(4, {});
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
  EXPECT_FALSE(ran);
  ASSERT_EQ(engine_.told.size(), 1u);
  EXPECT_EQ(engine_.told[0], DataText(DataMessage::FileLoadFailed, manifest));
  EXPECT_TRUE(std::filesystem::exists(manifest));
  engine_.function = nullptr;
}

// The player quits while the dialog is open: it cancels itself, and a choice made meanwhile
// neither saves nor loads.
TEST_F(SlotDialogTest, AQuitCancelsTheOpenDialog) {
  OpenToSave(dialog_);
  engine_.gameEnding = true;
  dialog_.Choose(0, {"too late"});
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
  EXPECT_TRUE(engine_.handed.empty());
  EXPECT_EQ(engine_.selected, -1);
  dialog_.Open(/*saveMode=*/false);
  EXPECT_TRUE(dialog_.Tick());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
  EXPECT_FALSE(std::filesystem::exists(user_ / "Thumbs"));
}

// A slot whose folder cannot be made is not saved: the player is told which folder (and
// standard error why), the save function does not run, and the dialog still closes.
TEST_F(SlotDialogTest, ASlotWhoseFolderCannotBeMadeIsNotSaved) {
  engine_.onHanding = Outcome::kReturned;
  bool ran = false;
  engine_.function = [&] { ran = true; };
  // The user folder is a file: not even the folder can be made.
  std::ofstream(user_ / "blocked") << "x";
  SlotDialog blocked(SlotFiles(user_ / "blocked"), engine_.Hooks());
  OpenToSave(blocked);
  blocked.Choose(0, {"c"});
  EXPECT_EQ(engine_.selected, 0);
  EXPECT_EQ(blocked.GetState(), SlotDialog::State::kClosed);
  EXPECT_FALSE(ran);
  ASSERT_EQ(engine_.told.size(), 1u);
  EXPECT_EQ(engine_.told[0], DataText(DataMessage::WriteFailed, user_ / "blocked/Thumbs"));
  engine_.function = nullptr;
}

// The window: a scripted player turns to page 2 and loads its second slot.
class SlotDialogWindowTest : public SlotDialogTest {
 protected:
  DialogOwner desk_;
  ui::WindowSystem& system_ = desk_.system;
  ui::Hwnd owner_ = desk_.owner;
};

TEST_F(SlotDialogWindowTest, TheScriptedPlayerTurnsThePageAndLoadsASlot) {
  ASSERT_TRUE(os::FileSystem::MakeDirectories(files_.Folder()));
  WriteHostFile(files_.CommentPath(6), "kept");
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
    comment =
        ControlText(system_, system_.GetDlgItem(dialog, SlotDialogWindow::kFirstCommentId + 1));
    system_.SendMessage(system_.GetDlgItem(dialog, SlotDialogWindow::kFirstButtonId + 1),
                        ui::BM_CLICK, 0, 0);
  });
  window.Run(owner_, /*saveMode=*/false);
  EXPECT_EQ(caption, os::Utf8ToCp932Lossy("データロード"));
  EXPECT_EQ(firstComment, SlotFiles::CommentHint());
  EXPECT_EQ(label, "No 07 Time --/--/--/--:--");
  EXPECT_EQ(comment, "kept");
  EXPECT_EQ(engine_.selected, 6);
  EXPECT_EQ(engine_.handed, std::vector<bool>{false});
  EXPECT_TRUE(system_.IsEnabled(owner_));
}

// What the player types in a comment field is what the slot keeps.
TEST_F(SlotDialogWindowTest, TheTypedCommentIsSavedWithTheSlot) {
  engine_.onHanding = Outcome::kReturned;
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

// The dialog and its controls take the three "MS Gothic" fonts of 10, 12 and 14 pixels, which go
// with the dialog; the thumbnails are framed.
TEST_F(SlotDialogWindowTest, TheControlsShowTheirTextsInTheDialogsThreeFonts) {
  SlotDialogWindow window(system_, dialog_);
  std::vector<std::pair<int32_t, int32_t>> heights;  // control id (0: the dialog), pixels
  std::vector<std::string> faces;
  std::vector<uintptr_t> fonts;
  bool framed = false;
  system_.SetDialogResponder([&](ui::Hwnd dialog, int32_t) {
    for (int32_t id : {0, SlotDialogWindow::kTabId, SlotDialogWindow::kCancelId,
                       SlotDialogWindow::kFirstThumbnailId, SlotDialogWindow::kFirstLabelId + 4,
                       SlotDialogWindow::kFirstCommentId, SlotDialogWindow::kFirstButtonId + 2}) {
      const ui::Hwnd control = id == 0 ? dialog : system_.GetDlgItem(dialog, id);
      const uintptr_t font = system_.GetFont(control);
      fonts.push_back(font);
      const std::optional<ui::FontSpec> spec = system_.GetFontSpec(font);
      heights.emplace_back(id, spec ? spec->height : 0);
      if (spec) faces.push_back(spec->face + "/" + std::to_string(spec->weight));
    }
    framed = (system_.GetExStyle(system_.GetDlgItem(dialog, SlotDialogWindow::kFirstThumbnailId)) &
              ui::WS_EX_CLIENTEDGE) != 0;
  });
  window.Run(owner_, /*saveMode=*/false);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(heights, (std::vector<P>{{0, 10},
                                     {SlotDialogWindow::kTabId, 10},
                                     {SlotDialogWindow::kCancelId, 12},
                                     {SlotDialogWindow::kFirstThumbnailId, 10},
                                     {SlotDialogWindow::kFirstLabelId + 4, 12},
                                     {SlotDialogWindow::kFirstCommentId, 12},
                                     {SlotDialogWindow::kFirstButtonId + 2, 14}}));
  EXPECT_EQ(faces, std::vector<std::string>(7, "MS Gothic/400"));
  EXPECT_TRUE(framed);
  // Gone with the dialog.
  for (uintptr_t font : fonts) EXPECT_FALSE(system_.GetFontSpec(font).has_value());
}

TEST_F(SlotDialogWindowTest, WithoutAPlayerTheDialogIsCancelledAndNothingIsChosen) {
  SlotDialogWindow window(system_, dialog_);
  window.Run(owner_, /*saveMode=*/true);
  EXPECT_EQ(engine_.selected, -1);
  EXPECT_TRUE(engine_.handed.empty());
  EXPECT_EQ(dialog_.GetState(), SlotDialog::State::kClosed);
}

}  // namespace
