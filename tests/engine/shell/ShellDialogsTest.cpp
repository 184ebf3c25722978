// The engine's dialogs for the scripts: each dialog on a window system without a display,
// driven by a scripted player (what it shows when it opens, OK, cancel), and assembled scripts
// that open each one through its statement and read the answer, with the dialogs answered by
// ScriptedDialogs as in kvr-headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/DialogRequest.h"
#include "engine/commands/InputDialogRequest.h"
#include "engine/commands/SystemDevices.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/script/ShellHost.h"
#include "engine/shell/CommandClasses.h"
#include "engine/shell/HeadlessWindow.h"
#include "engine/shell/ImageSaveDialog.h"
#include "engine/shell/InputDialogWindow.h"
#include "engine/shell/ListChoiceDialog.h"
#include "engine/shell/ModalDialog.h"
#include "engine/shell/ScriptedDialogs.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotFiles.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/RegistryKey.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/window/WindowControl.h"
#include "resources/Resources.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/engine/shell/DialogOwner.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

namespace ui = kvr::ui;

namespace {

std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A small BMP picture in a file (host path).
void WritePicture(const std::string& path) {
  Bitmap picture;
  ASSERT_TRUE(picture.Create(4, 3, 24));
  picture.Row(0)[0] = 0x40;
  ASSERT_TRUE(picture.Save(path));
}

// The dialogs on a window system without a display; the player is the dialog responder.
class DialogWindowTest : public ::testing::Test {
 protected:
  // The player of the next dialogs; the test fails if no dialog opens.
  void Player(std::function<void(ui::Hwnd dialog, int32_t templateId)> play) {
    opened_ = 0;
    system_.SetDialogResponder([this, play](ui::Hwnd dialog, int32_t templateId) {
      ++opened_;
      play(dialog, templateId);
    });
  }
  std::string Text(ui::Hwnd dialog, int32_t id) {
    return ControlText(system_, system_.GetDlgItem(dialog, id));
  }
  // The player types into a field.
  void Type(ui::Hwnd dialog, int32_t id, const std::string& text) {
    SetControlText(system_, system_.GetDlgItem(dialog, id), text);
  }
  intptr_t Send(ui::Hwnd dialog, int32_t id, uint32_t message, uintptr_t wParam = 0,
                intptr_t lParam = 0) {
    return system_.SendMessage(system_.GetDlgItem(dialog, id), message, wParam, lParam);
  }
  void Press(ui::Hwnd dialog, int32_t id) {
    (void)system_.SendMessage(dialog, ui::WM_COMMAND, id, 0);
  }

  DialogOwner desk_;
  ui::WindowSystem& system_ = desk_.system;
  ui::Hwnd owner_ = desk_.owner;
  int opened_ = 0;
};

TEST_F(DialogWindowTest, TheTextInputDialogShowsTheRequestAndCopiesTheFieldOnlyOnOk) {
  // The widths in pixels inside the frame, of the box and of its field, as the statement
  // reference gives them: 106, 153 and 206 dialog units, a unit a quarter of the dialog font's
  // 6-pixel average character.
  struct Case {
    int32_t width;
    int32_t templateId;
    uint32_t button;
    int32_t boxPixels, fieldPixels;
  };
  const Case cases[] = {{0, 123, ui::IDOK, 159, 150},
                        {1, 122, ui::IDCANCEL, 229, 220},
                        {2, 106, ui::IDOK, 309, 300},
                        {-5, 106, ui::IDCANCEL, 309, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    InputDialogRequest request;
    request.strings = {Sjis("名前"), Sjis("名前を入力"), Sjis("初期値"), Sjis("決定"),
                       Sjis("やめる")};
    request.ints = {10, 0, c.width};
    bool openWhileShown = false;
    Player([&](ui::Hwnd dialog, int32_t templateId) {
      EXPECT_EQ(templateId, c.templateId);
      const ui::WindowRect box = system_.GetClientRect(dialog);
      const ui::WindowRect field =
          system_.GetClientRect(system_.GetDlgItem(dialog, InputDialogWindow::kEditId));
      EXPECT_EQ(box.right - box.left, c.boxPixels);
      EXPECT_EQ(field.right - field.left, c.fieldPixels);
      EXPECT_EQ(system_.GetWindowText(dialog), Sjis("名前"));
      EXPECT_EQ(Text(dialog, InputDialogWindow::kLabelId), Sjis("名前を入力"));
      EXPECT_EQ(Text(dialog, InputDialogWindow::kEditId), Sjis("初期値"));
      EXPECT_EQ(Text(dialog, ui::IDOK), Sjis("決定"));
      EXPECT_EQ(Text(dialog, ui::IDCANCEL), Sjis("やめる"));
      EXPECT_EQ(Send(dialog, InputDialogWindow::kEditId, ui::EM_GETLIMITTEXT), 10);
      openWhileShown = request.open;
      Type(dialog, InputDialogWindow::kEditId, Sjis("花子"));
      Press(dialog, static_cast<int32_t>(c.button));
    });
    const bool accepted = InputDialogWindow(system_, request, /*nameEntry=*/false).Run(owner_);
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(request.open);
    EXPECT_EQ(accepted, c.button == ui::IDOK);
    EXPECT_EQ(request.strings[2], c.button == ui::IDOK ? Sjis("花子") : Sjis("初期値"));
    EXPECT_TRUE(system_.IsEnabled(owner_));
  }
}

// A limit of 0 is handed on as it stands: the field takes the largest limit, not none.
TEST_F(DialogWindowTest, ALimitOfZeroDoesNotStopTheFieldTakingText) {
  ui::WindowCreate create;
  create.className = ui::kEditClass;
  create.parent = owner_;
  create.style = ui::WS_CHILD;
  const ui::Hwnd plain = system_.CreateWindow(create);
  const intptr_t ownLimit = system_.SendMessage(plain, ui::EM_GETLIMITTEXT, 0, 0);
  InputDialogRequest request;
  intptr_t limit = -1;
  Player([&](ui::Hwnd dialog, int32_t) {
    limit = Send(dialog, InputDialogWindow::kEditId, ui::EM_GETLIMITTEXT);
    Press(dialog, ui::IDOK);
  });
  EXPECT_TRUE(InputDialogWindow(system_, request, /*nameEntry=*/false).Run(owner_));
  EXPECT_GE(limit, ownLimit);
}

// The name entry has no cancel button: Escape is the only way out without the names.
TEST_F(DialogWindowTest, TheNameEntryFillsBothNamesOnOkAndEscapeKeepsThem) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    InputDialogRequest request;
    request.strings = {Sjis("名前を入力してください"), Sjis("山"), Sjis("花"), "", ""};
    request.ints = {6, 4, 0};
    Player([&](ui::Hwnd dialog, int32_t templateId) {
      EXPECT_EQ(templateId, InputDialogWindow::kNameTemplateId);
      EXPECT_EQ(system_.GetWindowText(dialog), Sjis("名前を入力してください"));
      EXPECT_EQ(Text(dialog, InputDialogWindow::kEditId), Sjis("山"));
      EXPECT_EQ(Text(dialog, InputDialogWindow::kSecondEditId), Sjis("花"));
      EXPECT_EQ(Send(dialog, InputDialogWindow::kEditId, ui::EM_GETLIMITTEXT), 6);
      EXPECT_EQ(Send(dialog, InputDialogWindow::kSecondEditId, ui::EM_GETLIMITTEXT), 4);
      EXPECT_EQ(system_.GetDlgItem(dialog, ui::IDCANCEL), 0);
      Type(dialog, InputDialogWindow::kEditId, Sjis("山田"));
      Type(dialog, InputDialogWindow::kSecondEditId, Sjis("花子"));
      if (escape) {
        EXPECT_TRUE(ui::DialogKey(system_, dialog, 0x1B));
      } else {
        Press(dialog, ui::IDOK);
      }
    });
    EXPECT_EQ(InputDialogWindow(system_, request, /*nameEntry=*/true).Run(owner_), !escape);
    EXPECT_EQ(request.strings[1], escape ? Sjis("山") : Sjis("山田"));
    EXPECT_EQ(request.strings[2], escape ? Sjis("花") : Sjis("花子"));
  }
}

TEST_F(DialogWindowTest, TheListChoiceAnswersTheSelectionOrMinusOne) {
  struct Case {
    std::vector<std::string> items;
    int32_t select;  // -1: leave the selection as it opened
    uint32_t button;
    int32_t chosen;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, -1, ui::IDOK, 0},  // the first item is selected at the start
      {{"a", "b", "c"}, 2, ui::IDOK, 2},
      {{"a", "b", "c"}, 1, ui::IDCANCEL, -1},
      {{}, -1, ui::IDOK, -1},  // an empty list still opens; OK has nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    ListDialogRequest request;
    request.items = c.items;
    request.caption = Sjis("選んでください");
    request.chosenIndex = 7;
    request.Post();
    Player([&](ui::Hwnd dialog, int32_t templateId) {
      EXPECT_EQ(templateId, ListChoiceDialog::kTemplateId);
      EXPECT_EQ(request.GetState(), DialogRequest::State::kOpen);
      EXPECT_EQ(system_.GetWindowText(dialog), Sjis("選んでください"));
      EXPECT_EQ(Send(dialog, ListChoiceDialog::kListId, ui::CB_GETCOUNT),
                static_cast<intptr_t>(c.items.size()));
      if (c.select >= 0) {
        (void)Send(dialog, ListChoiceDialog::kListId, ui::CB_SETCURSEL,
                   static_cast<uintptr_t>(c.select));
      }
      Press(dialog, static_cast<int32_t>(c.button));
    });
    ListChoiceDialog(system_, request).Run(owner_);
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(request.chosenIndex, c.chosen);
    EXPECT_EQ(request.GetState(), DialogRequest::State::kClosed);
  }
}

// The folder and the name are joined with a separator, and the name stays inside the folder.
TEST(ImageSaveDialogTest, TheFileLiesInsideTheChosenFolder) {
  struct Case {
    const char* name;
    const char* bmpName;
    const char* path;  // nullptr: refused
  };
  const Case cases[] = {
      {"ev01.png", "ev01.bmp", "/save/ev01.bmp"},
      {"ev01", "ev01.bmp", "/save/ev01.bmp"},
      {"cg/ev.02.jpg", "cg/ev.02.bmp", "/save/cg/ev.02.bmp"},
      {"cg.d\\ev", "cg.d\\ev.bmp", "/save/cg.d/ev.bmp"},
      {"../ev01.png", "../ev01.bmp", nullptr},
      {"cg/../../ev.bmp", "cg/../../ev.bmp", nullptr},
      {"C:ev.bmp", "C:ev.bmp", nullptr},
      {"/etc/ev.bmp", "/etc/ev.bmp", nullptr},
      {"\\ev.bmp", "\\ev.bmp", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageSaveDialog::BmpName(c.name), c.bmpName);
    const std::optional<std::string> path = ImageSaveDialog::SavePath("/save", c.bmpName);
    ASSERT_EQ(path.has_value(), c.path != nullptr);
    if (path) {
      EXPECT_EQ(*path, c.path);
    }
  }
  // A trail byte 0x5C ("表") is no separator: the extension after it is still found.
  EXPECT_EQ(ImageSaveDialog::BmpName(Sjis("表.png")), Sjis("表.bmp"));
  EXPECT_FALSE(ImageSaveDialog::SavePath("", "ev.bmp").has_value());
}

class ImageSaveWindowTest : public DialogWindowTest {
 protected:
  ImageSaveWindowTest() {
    std::filesystem::create_directories(pictures_ / "cg");
    game_.dataFolders.picturesFolder = pictures_.Path();
    system_.SetFolderDialogResponder([this](const ui::FolderDialogRequest& request) {
      browsedFrom_ = request.initialFolder;
      browseTitle_ = request.title;
      return std::optional<std::string>(out_.Path());
    });
  }
  TempFolder pictures_;
  TempFolder out_;
  GameSystem game_;
  std::string browsedFrom_ = "unset";
  std::string browseTitle_;
};

TEST_F(ImageSaveWindowTest, SavesThePictureAsBmpInTheChosenFolderAndKeepsTheFolder) {
  // A desktop whose wallpaper the engine cannot set.
  const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "");
  WritePicture(pictures_ / "cg/ev01.pic");
  ImageSaveDialog dialog(system_, &game_);
  ImageSaveRequest request;
  request.name = "cg/ev01.pic";
  request.allowWallpaper = true;
  request.Post();
  std::filesystem::create_directories(out_ / "cg");
  Player([&](ui::Hwnd window, int32_t templateId) {
    EXPECT_EQ(templateId, ImageSaveDialog::kTemplateId);
    EXPECT_EQ(system_.GetWindowText(window), Sjis("画像保存"));
    EXPECT_EQ(Text(window, ImageSaveDialog::kFolderId), "");
    EXPECT_FALSE(system_.IsEnabled(system_.GetDlgItem(window, ui::IDOK)));
    EXPECT_EQ(Send(window, ImageSaveDialog::kPositionId, ui::CB_GETCOUNT), 3);
    EXPECT_FALSE(system_.IsEnabled(system_.GetDlgItem(window, ImageSaveDialog::kPositionId)));
    EXPECT_TRUE(system_.IsEnabled(system_.GetDlgItem(window, ImageSaveDialog::kWallpaperId)));
    EXPECT_TRUE(system_.IsVisible(system_.GetDlgItem(window, ImageSaveDialog::kNoWallpaperNoteId)));
    // OK does nothing before a folder is chosen.
    Press(window, ui::IDOK);
    (void)Send(window, ImageSaveDialog::kBrowseId, ui::BM_CLICK);
    EXPECT_EQ(Text(window, ImageSaveDialog::kFolderId), out_.Path());
    EXPECT_TRUE(system_.IsEnabled(system_.GetDlgItem(window, ui::IDOK)));
    // The wallpaper option enables its position; it only saves the picture on this desktop.
    (void)Send(window, ImageSaveDialog::kWallpaperId, ui::BM_CLICK);
    EXPECT_TRUE(system_.IsEnabled(system_.GetDlgItem(window, ImageSaveDialog::kPositionId)));
    Press(window, ui::IDOK);
  });
  dialog.Run(request, owner_);
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(browsedFrom_, "");
  EXPECT_EQ(browseTitle_, Sjis("画像の保存先を選択してください"));
  EXPECT_TRUE(request.saved);
  EXPECT_EQ(request.name, "cg/ev01.bmp");
  EXPECT_EQ(request.GetState(), DialogRequest::State::kClosed);
  EXPECT_EQ(ReadHostFile(out_ / "cg/ev01.bmp").substr(0, 2), "BM");
  EXPECT_EQ(dialog.Folder(), out_.Path());

  // The next opening starts in that folder; without the wallpaper option allowed the option is
  // off. A picture that does not load closes the dialog without a file.
  ImageSaveRequest next;
  next.name = "missing.png";
  next.Post();
  Player([&](ui::Hwnd window, int32_t) {
    EXPECT_EQ(Text(window, ImageSaveDialog::kFolderId), out_.Path());
    EXPECT_TRUE(system_.IsEnabled(system_.GetDlgItem(window, ui::IDOK)));
    EXPECT_FALSE(system_.IsEnabled(system_.GetDlgItem(window, ImageSaveDialog::kWallpaperId)));
    Press(window, ui::IDOK);
  });
  dialog.Run(next, owner_);
  EXPECT_EQ(opened_, 1);
  EXPECT_FALSE(next.saved);
  EXPECT_EQ(next.name, "missing.png");
  EXPECT_FALSE(std::filesystem::exists(out_ / "missing.bmp"));
  EXPECT_EQ(next.GetState(), DialogRequest::State::kClosed);
}

// The desktop's settings tool, as a program on PATH that writes down its arguments (each ended
// by '|', one call a line) and succeeds.
std::string WriteRecordingTool(const TempFolder& folder, const std::string& name) {
  const std::string record = folder / (name + ".calls");
  const std::string tool = folder / name;
  std::ofstream(tool) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record << "'\necho >> '" << record
                      << "'\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  return record;
}

// The wallpaper option sets the desktop picture through the desktop's own settings, laid out as
// the position chosen (kept in the registry and shown at the next opening); on a desktop without
// such settings the dialog says that it only saves the picture, and asks nothing of the desktop.
TEST_F(ImageSaveWindowTest, TheWallpaperIsSetThroughTheDesktopsOwnSettings) {
  TempFolder tools;
  const std::string gsettingsCalls = WriteRecordingTool(tools, "gsettings");
  const std::string dbusSendCalls = WriteRecordingTool(tools, "dbus-send");
  const ScopedVariable path("PATH", tools.Path() + ":" + std::getenv("PATH"));
  WritePicture(pictures_ / "ev01.bmp");
  const std::string uri = "'file://" + out_.Path() + "/ev01.bmp'";
  const std::string schema = "set|org.gnome.desktop.background|";
  struct Case {
    const char* desktop;
    intptr_t position;
    uint32_t tile, style;  // the registry values written
    std::string calls;     // what gsettings was asked, one call a line
    bool noteShown;
  };
  const Case cases[] = {
      {"GNOME", 0, 0, 0,
       schema + "picture-options|'centered'|\n" + schema + "picture-uri|" + uri + "|\n" + schema +
           "picture-uri-dark|" + uri + "|\n",
       false},
      {"ubuntu:GNOME", 1, 1, 0,
       schema + "picture-options|'wallpaper'|\n" + schema + "picture-uri|" + uri + "|\n" + schema +
           "picture-uri-dark|" + uri + "|\n",
       false},
      {"ubuntu:GNOME", 2, 0, 2,
       schema + "picture-options|'stretched'|\n" + schema + "picture-uri|" + uri + "|\n" + schema +
           "picture-uri-dark|" + uri + "|\n",
       false},
      {"XFCE", 2, 0, 2, "", true},
  };
  ImageSaveDialog dialog(system_, &game_);
  uint32_t storedStyle = 0;
  {
    RegistryKey key;
    ASSERT_TRUE(key.CreateCurrentUser("Control Panel\\Desktop"));
    ASSERT_TRUE(key.SetDword("WallpaperStyle", storedStyle));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.position));
    const ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);
    std::filesystem::remove(gsettingsCalls);
    ImageSaveRequest request;
    request.name = "ev01.bmp";
    request.allowWallpaper = true;
    request.Post();
    Player([&](ui::Hwnd window, int32_t) {
      EXPECT_EQ(system_.IsVisible(system_.GetDlgItem(window, ImageSaveDialog::kNoWallpaperNoteId)),
                c.noteShown);
      // The position the registry says is shown first.
      EXPECT_EQ(Send(window, ImageSaveDialog::kPositionId, ui::CB_GETCURSEL),
                static_cast<intptr_t>(storedStyle));
      (void)Send(window, ImageSaveDialog::kBrowseId, ui::BM_CLICK);
      (void)Send(window, ImageSaveDialog::kWallpaperId, ui::BM_CLICK);
      (void)Send(window, ImageSaveDialog::kPositionId, ui::CB_SETCURSEL,
                 static_cast<uintptr_t>(c.position));
      Press(window, ui::IDOK);
    });
    dialog.Run(request, owner_);
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(request.saved);
    EXPECT_EQ(ReadHostFile(gsettingsCalls), c.calls);
    EXPECT_FALSE(std::filesystem::exists(dbusSendCalls));
    RegistryKey key;
    ASSERT_TRUE(key.OpenCurrentUser("Control Panel\\Desktop"));
    EXPECT_EQ(key.GetDword("TileWallpaper"), c.tile);
    EXPECT_EQ(key.GetDword("WallpaperStyle"), c.style);
    storedStyle = c.style;
  }
}

// A desktop tool that fails leaves the picture saved and the wallpaper as it was, and says which
// tool failed and how, naming the picture.
TEST_F(ImageSaveWindowTest, AWallpaperThatCannotBeSetSaysWhy) {
  TempFolder tools;
  const std::string gsettings = tools / "gsettings";
  const struct {
    const char* name;
    std::string script;
    std::string why;
  } cases[] = {
      {"the tool fails", "#!/bin/sh\nexit 3\n", gsettings + " failed with status 3"},
      {"the tool is not a program", "just words\n",
       gsettings + " cannot be started: " + gsettings +
           " is not a program for this system (Exec format error)"},
  };
  const ScopedVariable path("PATH", tools.Path() + ":" + std::getenv("PATH"));
  const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "GNOME");
  WritePicture(pictures_ / "ev01.bmp");
  ImageSaveDialog dialog(system_, &game_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(gsettings, std::ios::trunc) << c.script;
    std::filesystem::permissions(gsettings, std::filesystem::perms::owner_all);
    std::filesystem::remove(out_ / "ev01.bmp");
    opened_ = 0;
    ImageSaveRequest request;
    request.name = "ev01.bmp";
    request.allowWallpaper = true;
    request.Post();
    Player([&](ui::Hwnd window, int32_t) {
      (void)Send(window, ImageSaveDialog::kBrowseId, ui::BM_CLICK);
      (void)Send(window, ImageSaveDialog::kWallpaperId, ui::BM_CLICK);
      Press(window, ui::IDOK);
    });
    testing::internal::CaptureStderr();
    dialog.Run(request, owner_);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(request.saved);
    EXPECT_TRUE(std::filesystem::exists(out_ / "ev01.bmp"));
    EXPECT_NE(log.find("kvr: " + (out_ / "ev01.bmp") +
                       " is saved but not made the wallpaper: " + c.why + "\n"),
              std::string::npos)
        << log;
  }
}

// A picture the player saves through the dialog that cannot be saved leaves the result false,
// as before, and says which file and why: the game's picture does not load, or the file in the
// chosen folder cannot be written.
TEST_F(ImageSaveWindowTest, APictureThatCannotBeSavedSaysWhy) {
  WritePicture(pictures_ / "ev01.bmp");
  const struct {
    const char* name;
    const char* picture;
    std::function<void()> prepare;
    std::string told;
  } cases[] = {
      {"the game's picture is missing",
       "ev09.bmp",
       {},
       "kvr: " + (pictures_ / "ev09.bmp") + ": missing\n"},
      {"a folder stands where the file goes", "ev01.bmp",
       [this] { std::filesystem::create_directories(out_ / "ev01.bmp"); },
       "kvr: " + (out_ / "ev01.bmp") + ": the picture cannot be saved: "},
  };
  ImageSaveDialog dialog(system_, &game_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare();
    ImageSaveRequest request;
    request.name = c.picture;
    request.Post();
    Player([&](ui::Hwnd window, int32_t) {
      (void)Send(window, ImageSaveDialog::kBrowseId, ui::BM_CLICK);
      Press(window, ui::IDOK);
    });
    testing::internal::CaptureStderr();
    dialog.Run(request, owner_);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened_, 1);
    EXPECT_FALSE(request.saved);
    EXPECT_NE(log.find(c.told), std::string::npos) << log;
  }
}

TEST(ScriptedDialogsTest, AnswersParse) {
  struct Case {
    const char* text;
    bool parses;
    bool accept;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"ok", true, true, {}},      {"cancel", true, false, {}},
      {"ok:3", true, true, {"3"}}, {"ok:山田|花子", true, true, {Sjis("山田"), Sjis("花子")}},
      {"ok:", true, true, {""}},   {"ok:/a/b|c", true, true, {"/a/b", "c"}},
      {"yes", false, false, {}},   {"cancel:1", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedDialogs::Answer answer;
    ASSERT_EQ(ScriptedDialogs::Parse(c.text, answer), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(answer.accept, c.accept);
    EXPECT_EQ(answer.values, c.values);
  }
}

// Assembled scripts on this thread (the script thread) open the dialogs through their
// statements; the headless window serves them and ScriptedDialogs answers, as in kvr-headless.
class DialogScriptTest : public AssembledScriptTest {
 protected:
  void SetUp() override {
    AssembledScriptTest::SetUp();
    game_.dataFolders.userDataFolder = user_.Path();
    ASSERT_TRUE(control_.Attach(window_.MainWindow()));
    InstallCommandClasses(
        {.mainWindow = window_.MainWindow(), .system = &game_, .window = &control_});
    answers_.Install(window_.System());
    window_.Connect({&game_, [this] { return &thumbnail_; },
                     [](bool save) { return std::string(save ? "save.spt" : "load.spt"); }});
    ASSERT_TRUE(thumbnail_.Create(80, 60, 24));
    Runtime().shell = &shell_;
  }
  void TearDown() override {
    window_.System().SetDialogResponder(nullptr);
    window_.System().SetFolderDialogResponder(nullptr);
    (void)control_.Detach();
    Runtime().ResetAll();
    TheSystemDevices().Clear();
    AssembledScriptTest::TearDown();
  }

  void Answer(const std::string& text) {
    ScriptedDialogs::Answer answer;
    ASSERT_TRUE(ScriptedDialogs::Parse(text, answer)) << text;
    answers_.Add(answer);
  }
  // Runs the script with the save and load functions loaded; answers its returned int.
  int32_t Run(const std::string& body, const std::string& save = "return\n",
              const std::string& load = "return\n") {
    Runtime().stateStack.current = StateRecord{};
    Runtime().scripts.Clear();
    Assemble("main.spt", body);
    Assemble("save.spt", save);
    Assemble("load.spt", load);
    EXPECT_NE(Runtime().scripts.Load("save.spt"), nullptr);
    EXPECT_NE(Runtime().scripts.Load("load.spt"), nullptr);
    (void)RunScript("main.spt");
    return Runtime().stateStack.current.resultInt;
  }

  // Showing the frame again serves the capture, as the drawing device does.
  class CapturingShell : public NullShellHost {
   public:
    explicit CapturingShell(GameSystem& game) : game_(game) {}
    void PresentFrame() override { game_.captureRequest.requested = false; }

   private:
    GameSystem& game_;
  };

  TempFolder user_;
  GameSystem game_;
  Bitmap thumbnail_;
  CapturingShell shell_{game_};
  HeadlessWindow window_;
  WindowControl control_;
  ScriptedDialogs answers_;
};

TEST_F(DialogScriptTest, TheInputDialogsAnswerTheirStatements) {
  Answer("ok:花子");
  Answer("cancel");
  Answer("ok:山田|太郎");
  EXPECT_EQ(Run(R"(
string t, family, given
s = "初期値"
t = "初期値"
if (!bool(EditInput.AskText("名前", "名前を入力", s, 1, 10, "決定", "やめる"))) { return 1 }
if (s != "花子") { return 2 }
if (bool(EditInput.AskText("名前", "名前を入力", t, 0, 10, "決定", "やめる"))) { return 3 }
if (t != "初期値") { return 4 }
if (!bool(EditInput.AskName("名前を入力してください", family, given, 8, 8))) { return 5 }
if (family != "山田") { return 6 }
if (given != "太郎") { return 7 }
return 0
)"),
            0);
  EXPECT_FALSE(TextInputRequest().pending);
  EXPECT_FALSE(NameInputRequest().pending);
}

TEST_F(DialogScriptTest, TheListAndFolderDialogsAnswerTheirStatements) {
  Answer("ok:2");
  Answer("cancel");
  Answer("ok:/tmp/chosen");
  Answer("cancel");
  EXPECT_EQ(Run(R"(
string folder
stringlist items
ListString.AddListString(items, "one")
ListString.AddListString(items, "two")
ListString.AddListString(items, "three")
if (int(System.ChooseFromList(items, "pick")) != 2) { return 1 }
if (int(System.ChooseFromList(items, "pick")) != -1) { return 2 }
if (!bool(System.ChooseFolder(folder, "where", "/tmp"))) { return 3 }
if (folder != "/tmp/chosen") { return 4 }
if (bool(System.ChooseFolder(folder, "where", "/tmp"))) { return 5 }
if (folder != "") { return 6 }
return 0
)"),
            0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The folder chooser comes up in front of every window, in the folder the statement names: what
// its browser callback asks for reaches the dialog the player sees.
TEST_F(DialogScriptTest, TheFolderChooserIsTopmostAndStartsInTheFolderGiven) {
  std::optional<ui::FolderDialogRequest> shown;
  window_.System().SetFolderDialogResponder([&](const ui::FolderDialogRequest& request) {
    shown = request;
    return std::optional<std::string>("/tmp/chosen");
  });
  EXPECT_EQ(Run("string folder\nif (!bool(System.ChooseFolder(folder, \"where\", \"/tmp\"))) { "
                "return 1 }\nreturn 0\n"),
            0);
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->topMost);
  EXPECT_EQ(shown->initialFolder, "/tmp");
  EXPECT_EQ(shown->title, "where");
}

// OpenSystemDialog 5 and 6 open the slot dialog; the slot chosen there is read once by
// GetSaveSlot or GetLoadSlot, in the function the dialog hands to the script thread or after.
TEST_F(DialogScriptTest, TheSlotDialogOpenedByItsStatementTellsTheChosenSlot) {
  Answer("ok:12");
  Answer("ok:7");
  Answer("cancel");
  EXPECT_EQ(Run(R"(
i = -2
System.OpenSystemDialog(5)
if (i != 12) { return 1 }
if (int(System.GetSaveSlot()) != -1) { return 2 }
System.OpenSystemDialog(6)
if (int(System.GetSaveSlot()) != -1) { return 3 }
if (int(System.GetLoadSlot()) != 7) { return 4 }
if (int(System.GetLoadSlot()) != -1) { return 5 }
System.OpenSystemDialog(6)
return int(System.GetLoadSlot())
)",
                "i = int(System.GetSaveSlot())\nreturn\n"),
            -1);
  // Saving wrote the slot's thumbnail and its comment field, which still held the hint: no
  // comment.
  const SlotFiles files(user_.Path());
  EXPECT_EQ(ReadHostFile(files.ThumbnailPath(12)).substr(0, 2), "BM");
  EXPECT_EQ(ReadHostFile(files.CommentPath(12)), "");
  EXPECT_FALSE(std::filesystem::exists(files.ThumbnailPath(7)));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The image-save dialog has no statement of its own: its window request is served with its
// record, as any sender would post it.
TEST_F(DialogScriptTest, TheImageSaveRequestIsServedWithItsRecord) {
  TempFolder pictures;
  TempFolder out;
  game_.dataFolders.picturesFolder = pictures.Path();
  WritePicture(pictures / "ev01.bmp");
  Answer("ok:" + out.Path() + "|wallpaper");
  ImageSaveRequest request;
  request.name = "ev01.bmp";
  request.allowWallpaper = true;
  request.Post();
  ASSERT_TRUE(window_.System().PostMessage(window_.MainWindow(), ui::WM_USER, kImageSaveDialog,
                                           reinterpret_cast<intptr_t>(&request)));
  ASSERT_TRUE(request.WaitUntilFinished(std::chrono::seconds(60)));
  EXPECT_TRUE(request.saved);
  EXPECT_EQ(ReadHostFile(out / "ev01.bmp").substr(0, 2), "BM");
}

}  // namespace
