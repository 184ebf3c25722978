/*
 * Runs the engine's start-up from end to end without a display and checks what a player would see
 * and what is left on disk. Tools write a small game into a temporary folder, a test damages or
 * changes it, and the engine then runs on a null window host. Message boxes are answered by a
 * callback, so a run needs no user. Outcomes are read from return codes, recorded boxes, standard
 * error and files. The current window system is a process-wide pointer: each run sets it before
 * the engine exists and clears it after the engine is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/os/CodePage.h"
#include "platform/ui/BoxResponder.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/video/RecordingDevice.h"
#include "tests/tools/asm/AsmTestSupport.h"
#include "tools/GlobalDataWriter.h"
#include "tools/HostFiles.h"
#include "tools/IconFileWriter.h"
#include "tools/PackWriter.h"
#include "tools/ScriptImageFile.h"
#include "tools/StartupFileWriter.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

// A display-less host whose desktop depth a test chooses.
class DesktopHost : public ui::NullWindowHost {
 public:
  ui::DesktopMode Desktop() const override { return desktop; }
  ui::DesktopMode desktop;
};

// A game folder written by the tools: start-up file, skip map and global data in "data".
class GameFolder {
 public:
  // Creates the folders and fills in defaults in memory only, so a test can change startup or
  // global before calling Write. The random suffix is part of the game title too, so two games
  // differ in both folder and title.
  GameFolder() {
    root = fs::temp_directory_path() / ("kvr-engine-" + std::to_string(std::random_device()()));
    fs::create_directories(root / "data");
    // The names go by position: index 3 is the data folder, and the icon test uses index 2 for
    // pictures.
    startup.folders = {"", "", "", "data"};
    startup.gameInfo = {"", "Engine test " + root.filename().string(), ""};
    startup.settingsFlags.assign(18, true);
  }
  // Removes the engine's own output under root as well, so files such as an error report must be
  // read while this object is alive.
  ~GameFolder() { fs::remove_all(root); }

  // Writes all three files afresh. A test that changes startup or global after the first Write
  // must call it again, and that call restores any of these files deleted earlier.
  void Write() const {
    Put("kvr.agi", kvr::tools::WriteStartupFile(startup));
    SkipMap map;
    map.entries.push_back({"start", "start.txt", {{1, 0}}});
    const std::string image = map.Serialize();
    Put("skip.map", std::vector<uint8_t>(image.begin(), image.end()));
    Put("data/global.dat", kvr::tools::WriteGlobalData(global));
  }
  // The assertion returns from this function only: a failed write marks the test as failed, but
  // the caller carries on.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((root / name).string(), bytes));
  }

  fs::path root;
  StartupFile startup;
  kvr::tools::GlobalDataImage global;
};

// Holds copies of everything the tests check, because the engine, its window system and the box
// responder are gone when RunEngine returns.
struct RunResult {
  int code = 0;
  std::vector<ui::BoxResponder::Answered> boxes;
  // Derived from the configuration's initialised and aborted flags, not from the state of the
  // window itself.
  bool shownWindow = false;
  bool skipMapSaved = false;
  // Each code passed to the exit hook, in order; empty when the engine never asked to end the
  // process.
  std::vector<int> exits;
  std::optional<ui::IconImage> icon;  // the main window's
};

// Drawing devices a test can start with instead of the OpenGL one.
std::unique_ptr<video::VideoDevice> NoDevice(const DeviceRequest&, std::string* why) {
  *why = "no display for the device";
  return nullptr;
}

// Lowers only the greatest texture height, to 512, and keeps the other capabilities as the
// recording device reports them, so a refusal can come only from the height being under 1024.
std::unique_ptr<video::VideoDevice> SmallTextureDevice(const DeviceRequest& request, std::string*) {
  auto device = std::make_unique<video::RecordingDevice>(request.width, request.height);
  video::DeviceCaps caps = device->Caps();
  caps.maxTextureHeight = 512;
  device->SetCaps(caps);
  return device;
}

// Runs the engine on the game (or on another folder, when given).
RunResult RunEngine(const GameFolder& game, int desktopBits = 32,
                    DGraphics::DeviceFactory device = nullptr, const fs::path& folder = {}) {
  // The host, window system and responder are declared outside the inner block so that they
  // outlive the engine, which refers to the window system.
  DesktopHost host;
  host.desktop.bitsPerPixel = desktopBits;
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  ui::BoxResponder responder(ui::IDNO);
  windows.SetBoxResponder([&](const ui::BoxRequest& box) { return responder.Respond(box); });
  RunResult result;
  {
    Engine::Settings settings;
    settings.gameFolder = folder.empty() ? game.root.string() : folder.string();
    // The lock stays with the test's own game even when another folder is run; the test for a
    // second copy takes its lock with this same folder.
    settings.lockFolder = game.root.string();
    // Records the code instead of ending the test process, so Run comes back after a fatal error
    // and the remaining checks can be made.
    settings.exitProcess = [&](int code) { result.exits.push_back(code); };
    settings.deviceFactory = std::move(device);
    Engine engine(windows, settings);
    // The error_code overloads are needed because a test may have deleted skip.map: the throwing
    // forms would end the run with an exception instead of a result.
    std::error_code none;
    // Must be read after the damage and just before Run. This looks at the map in game.root, even
    // when another folder is run.
    const auto before = fs::last_write_time(game.root / "skip.map", none);
    result.code = engine.Run();
    result.shownWindow = engine.Config().initialised && !engine.Config().aborted;
    // Read while the engine still exists, since its destruction may take the main window with it.
    result.icon = windows.GetIconImage(windows.GetIcon(engine.MainWindow()));
    std::error_code ec;
    // The existence check comes first, so a map that was missing and stays missing counts as not
    // saved.
    result.skipMapSaved = fs::exists(game.root / "skip.map") &&
                          fs::last_write_time(game.root / "skip.map", ec) != before;
  }
  result.boxes = responder.Boxes();
  // The inner block has already destroyed the engine, so its destructor still had a current window
  // system. Clearing the pointer keeps it from outliving the local object.
  ui::WindowSystem::SetCurrent(nullptr);
  return result;
}

// Box texts arrive in Shift-JIS (code page 932) while the literals here are UTF-8, so texts are
// converted before they are compared.
std::string Utf8(const std::string& sjis) {
  return os::Cp932ToUtf8Lossy(sjis);
}

// Each row gets a fresh, valid game, damages it and runs it. No game here names a start script, so
// a start-up that gets all the way through is recognised by the box about the missing start script
// together with code 0; fatal rows give -1.
TEST(EngineStartupTest, FailureTable) {
  struct Row {
    const char* name;
    void (*damage)(GameFolder&);
    int desktopBits;
    const char* message;  // the start of the first box's text, UTF-8; null: the CD box
    int code;
    // A null pointer, the default, gives RunEngine the same as leaving the device out.
    DGraphics::DeviceFactory::result_type (*device)(const DeviceRequest&, std::string*) = nullptr;
    const char* secondBox = nullptr;  // caption and text of the second box, UTF-8
  };
  const Row rows[] = {
      {"missing start-up file", [](GameFolder& g) { fs::remove(g.root / "kvr.agi"); }, 32,
       "初期化ファイルのオープンに失敗しました", -1},
      {"damaged start-up file", [](GameFolder& g) { fs::resize_file(g.root / "kvr.agi", 12300); },
       32, "初期化ファイルが壊れています", -1},
      {"display mode out of range",
       [](GameFolder& g) {
         // The accepted modes are 0 to 7, so 9 makes the file invalid by its value alone, with its
         // length intact.
         g.startup.displayMode = 9;
         g.Write();
       },
       32, "初期化ファイルが壊れています", -1},
      {"missing skip map", [](GameFolder& g) { fs::remove(g.root / "skip.map"); }, 32,
       "スキップマップのロードに失敗しました", -1},
      {"skip map of another version",
       [](GameFolder& g) {
         // The leading bytes give version 101, low byte first, while the reader accepts only 100.
         g.Put("skip.map", {101, 0, 0, 0, 0, 0, 0, 0});
       },
       32, "スキップマップのロードに失敗しました", -1},
      {"missing global data", [](GameFolder& g) { fs::remove(g.root / "data/global.dat"); }, 32,
       "ﾌｧｲﾙ[ global.dat ]のﾛｰﾄﾞに失敗しました", -1},
      {"damaged global data",
       [](GameFolder& g) { fs::resize_file(g.root / "data/global.dat", 40); }, 32,
       "ﾌｧｲﾙ[ global.dat ]のﾛｰﾄﾞに失敗しました", -1},
      {"data folder missing, the search for the CD cancelled",
       [](GameFolder& g) {
         // The global data is still written to "data", but the start-up file now points to a
         // folder that was never created.
         g.startup.folders = {"", "", "", "nosuch"};
         g.Write();
       },
       32, nullptr, -1},
      {"24-bit desktop", [](GameFolder&) {}, 24, "8, 24Bitカラーでは動作しません", -1},
      {"8-bit desktop", [](GameFolder&) {}, 8, "8, 24Bitカラーでは動作しません", -1},
      {"no drawing device", [](GameFolder&) {}, 32, "DirectGraphicsの初期化に失敗しました", -1,
       &NoDevice, "エラーコード: 0 2"},  // no device result; the class library's create failure
      {"GDI mode needs no Direct3D-mode device",
       [](GameFolder& g) {
         g.startup.engineOptions.assign(5, false);
         // Only option 4 is on. With it the failing NoDevice factory no longer stops the start-up,
         // which goes on to the start script box.
         g.startup.engineOptions[4] = true;
         g.Write();
       },
       32, "開始スクリプトが指定されていません。", 0, &NoDevice},
      {"textures below 1024 pixels", [](GameFolder&) {}, 32,
       "ハードウェアが要求するテクスチャサイズを作成できません", -1, &SmallTextureDevice},
      {"no start script", [](GameFolder&) {}, 32, "開始スクリプトが指定されていません。", 0},
      {"preloaded scripts named with and without their ending",
       [](GameFolder& g) {
         const auto out = kvr::tools::test::Assemble("int i\ni = 1\n");
         ASSERT_TRUE(out);
         const auto file = kvr::tools::ScriptImageFile::Script(out->script, false);
         g.Put("data/extra.spt", file);
         g.Put("data/other.SPT", file);
         // "extra" has to find extra.spt by gaining the ending, while "other.SPT" already carries
         // one.
         g.global.preloadScripts = {"extra", "other.SPT"};
         g.Write();
       },
       32, "開始スクリプトが指定されていません。", 0},
      {"global data from the data archive, compressed",
       [](GameFolder& g) {
         kvr::tools::PackWriter pack;
         // The entry name is in upper case, so the row also shows that the lookup of global.dat in
         // an archive ignores case.
         ASSERT_TRUE(pack.Add("GLOBAL.DAT", kvr::tools::WriteGlobalData(g.global), true));
         ASSERT_TRUE(pack.Write((g.root / "data" / "data.pak").string()));
         fs::remove(g.root / "data/global.dat");
         g.startup.archives = {"", "data.pak"};
         g.Write();
         // Write has just put the loose file back. Without this second removal the engine could
         // read that file and the row would prove nothing about the archive.
         fs::remove(g.root / "data/global.dat");
       },
       32, "開始スクリプトが指定されていません。", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GameFolder game;
    game.Write();
    row.damage(game);
    const RunResult result = RunEngine(game, row.desktopBits, row.device);
    EXPECT_EQ(result.code, row.code);
    // The checks below read the first box, so an empty list has to stop the test here.
    ASSERT_FALSE(result.boxes.empty());
    if (row.message == nullptr) {
      // As in Win32, the low four bits of the type hold the button set, so the mask drops icon and
      // other flags: 0x15 & 0xF gives 5, retry and cancel.
      EXPECT_EQ(result.boxes[0].type & 0xF, ui::MB_RETRYCANCEL);  // asks for the game CD
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // the message may go on after the expected words.
      EXPECT_EQ(Utf8(result.boxes[0].text).rfind(row.message, 0), 0u) << Utf8(result.boxes[0].text);
      EXPECT_EQ(Utf8(result.boxes[0].caption), "ランタイムエラー");
    }
    if (row.secondBox != nullptr) {
      ASSERT_EQ(result.boxes.size(), 2u);
      // The caption and text are joined as the row spells them: caption "エラーコード" and text "0 2".
      // The text is plain ASCII and needs no conversion.
      EXPECT_EQ(Utf8(result.boxes[1].caption) + ": " + result.boxes[1].text, row.secondBox);
      EXPECT_EQ(result.boxes[1].type, ui::MB_ICONERROR);
    }
    // A fatal start-up calls the exit hook exactly once; a completed one returns 0 from Run
    // without calling it.
    EXPECT_EQ(result.exits.size(), row.code == -1 ? 1u : 0u);
    // The skip map is written back only after a complete start-up.
    EXPECT_EQ(result.skipMapSaved, row.code == 0);
  }
}

// Every fatal start-up error also reaches standard error in UTF-8, naming the file at fault and
// the reason; the report in "Debug/err.txt" is Shift-JIS throughout.
TEST(EngineStartupTest, FatalErrorsNameTheFileAndTheReasonOnStandardError) {
  struct Row {
    const char* name;
    // Damages the game; answers the folder to run (empty: the game's own).
    fs::path (*damage)(GameFolder&);
    std::string said;  // on stderr after "kvr: ", with GAME for the game's folder
  };
  const Row rows[] = {
      {"no game folder", [](GameFolder& g) { return g.root / "nosuch"; },
       "GAME/nosuch: no such game folder"},
      {"missing start-up file",
       [](GameFolder& g) {
         fs::remove(g.root / "kvr.agi");
         // An empty path makes RunEngine fall back to the game's own folder.
         return fs::path();
       },
       "GAME/kvr.agi: missing"},
      {"truncated start-up file",
       [](GameFolder& g) {
         // The reported offset, 12296, lies 4 bytes before the cut and is not the new file size.
         fs::resize_file(g.root / "kvr.agi", 12300);
         return fs::path();
       },
       "GAME/kvr.agi: damaged: truncated at byte 12296"},
      {"start-up value out of range",
       [](GameFolder& g) {
         g.startup.displayMode = 9;
         g.Write();
         return fs::path();
       },
       "GAME/kvr.agi: damaged: display mode 9 is out of range 0-7"},
      {"folder name that leaves the game folder",
       [](GameFolder& g) {
         // The message counts folder names from zero, so the fourth name is reported as number 3.
         g.startup.folders = {"", "", "", "..\\data"};
         g.Write();
         return fs::path();
       },
       "GAME/kvr.agi: damaged: folder name 3 \"..\\data\" leaves its folder"},
      {"missing skip map",
       [](GameFolder& g) {
         fs::remove(g.root / "skip.map");
         return fs::path();
       },
       "GAME/skip.map: missing; every game needs one: write an empty one with \"kvr-skipmap "
       "GAME/skip.map\""},
      {"skip map of another version",
       [](GameFolder& g) {
         g.Put("skip.map", {101, 0, 0, 0, 0, 0, 0, 0});
         return fs::path();
       },
       "GAME/skip.map: version 101, not 100"},
      {"missing global data",
       [](GameFolder& g) {
         fs::remove(g.root / "data/global.dat");
         return fs::path();
       },
       "GAME/data/global.dat: missing"},
      {"damaged global data",
       [](GameFolder& g) {
         // The message gives an offset within the body, 36, not the file size of 40, and names the
         // file without its folder, so there is no GAME to replace.
         fs::resize_file(g.root / "data/global.dat", 40);
         return fs::path();
       },
       "global.dat: damaged declarations near body offset 36"},
      {"data archive cut short",
       [](GameFolder& g) {
         kvr::tools::PackWriter pack;
         // EXPECT is used because this lambda returns a path: GoogleTest's ASSERT macros compile
         // only in functions that return void.
         EXPECT_TRUE(pack.Add("global.dat", kvr::tools::WriteGlobalData(g.global)));
         EXPECT_TRUE(pack.Write((g.root / "data" / "data.pak").string()));
         // Cutting 8 bytes off the end leaves the entry's listed extent reaching beyond the file.
         // The loose global.dat is written again below, yet the damaged archive must still be
         // reported.
         fs::resize_file(g.root / "data" / "data.pak", fs::file_size(g.root / "data/data.pak") - 8);
         g.startup.archives = {"", "data.pak"};
         g.Write();
         return fs::path();
       },
       "GAME/data/data.pak: entry global.dat lies past the end of the archive"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GameFolder game;
    game.Write();
    const fs::path folder = row.damage(game);
    testing::internal::CaptureStderr();
    const RunResult result = RunEngine(game, 32, nullptr, folder);
    // GoogleTest allows one capture of standard error at a time, so each row has to end its own
    // before the next begins.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.exits, std::vector<int>{-1});
    std::string expected = "kvr: " + row.said;
    // Replaces every mark, not just the first: the row for the missing skip map names the game's
    // folder twice.
    for (size_t at = expected.find("GAME"); at != std::string::npos; at = expected.find("GAME")) {
      expected.replace(at, 4, game.root.string());
    }
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    // The runtime error itself is printed too.
    EXPECT_NE(said.find("kvr: runtime error: "), std::string::npos) << said;
  }
}

TEST(EngineStartupTest, TheErrorReportIsShiftJisEvenForPathsWithoutAShiftJisForm) {
  GameFolder game;
  game.Write();
  // The same game in a folder named "ゲーム" and a face, without its skip map.
  const fs::path root = game.root / "ゲーム\xF0\x9F\x98\x80";
  fs::create_directories(root / "data");
  for (const char* name : {"kvr.agi", "data/global.dat"}) fs::copy(game.root / name, root / name);
  testing::internal::CaptureStderr();
  const RunResult result = RunEngine(game, 32, nullptr, root);
  // The text is not needed, but the call ends the capture and gives standard error back.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.exits, std::vector<int>{-1});
  // Binary mode keeps the bytes and the \r\n line ends as the engine wrote them.
  std::ifstream in(root / "Debug" / "err.txt", std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), {});
  // The strict conversion gives no value for bytes that are not Shift-JIS, where the lossy one
  // used by Utf8 would hide them.
  const std::optional<std::string> text = os::Cp932ToUtf8(report);
  ASSERT_TRUE(text.has_value()) << "not Shift-JIS: " << report;
  EXPECT_NE(text->find("スキップマップのロードに失敗しました\r\n" + game.root.string() +
                       "/ゲーム\\u{1F600}/skip.map"),
            std::string::npos)
      << *text;
}

TEST(EngineStartupTest, ASecondCopyOfTheGameShowsNothingAndWritesNothing) {
  GameFolder game;
  game.Write();
  // Declared after the game, so the lock is released before its folder is deleted.
  ui::InstanceLock first;
  // The title and folder must be the ones the engine uses, or the two locks would not collide.
  const std::string title = os::Utf8ToCp932Lossy(game.startup.gameInfo[1]);
  ASSERT_TRUE(first.Acquire(title, game.root.string()));
  testing::internal::CaptureStderr();
  // The lock is held by this same process, so it has to conflict between two holders in one
  // process too.
  const RunResult result = RunEngine(game);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.code, Engine::kAlreadyRunning);
  EXPECT_NE(said.find("kvr: " + game.startup.gameInfo[1] +
                      " is already running (another process holds the lock " +
                      ui::InstanceLock::LockPath(title, game.root.string()) + ")"),
            std::string::npos)
      << said;
  EXPECT_TRUE(result.boxes.empty());
  EXPECT_FALSE(result.shownWindow);
  EXPECT_FALSE(result.skipMapSaved);
}

// The start-up file's icon, in the pictures folder when there is one, becomes the main window's
// 16 by 16 icon; a missing or damaged one leaves the window without an icon.
TEST(EngineStartupTest, TheWindowIconComesFromTheStartupFilesIconFile) {
  constexpr uint32_t kColor = 0xFF3080C0u;
  // One 32 by 32 image in a single colour: scaling it to 16 by 16 cannot change any pixel's
  // colour, so the result can be compared exactly.
  const std::vector<uint8_t> icon =
      kvr::tools::WriteIconFile({{32, 32, 24, std::vector<uint32_t>(32 * 32, kColor)}});
  struct Case {
    const char* name;
    const char* picturesFolder;
    const char* iconName;  // in the start-up file
    const char* file;      // where the icon file is written (null: nowhere)
    bool damaged;
    bool shown;
  };
  // With a pictures folder named, an icon lying in the program folder is not used instead. A path
  // that climbs out of the game with ".." gives no icon either.
  const Case cases[] = {
      {"in the pictures folder, any case", "pics", "Game.ICO", "pics/game.ico", false, true},
      {"in the program folder", "", "game.ico", "game.ico", false, true},
      {"missing", "pics", "game.ico", nullptr, false, false},
      {"not in the pictures folder", "pics", "game.ico", "game.ico", false, false},
      {"damaged", "", "game.ico", "game.ico", true, false},
      {"outside the game", "", "../game.ico", "game.ico", false, false},
      {"none named", "", "", "game.ico", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder game;
    game.startup.folders = {"", "", c.picturesFolder, "data"};
    game.startup.gameInfo[2] = c.iconName;
    game.Write();
    fs::create_directories(game.root / c.picturesFolder);  // a data folder must exist
    if (c.file != nullptr) {
      std::vector<uint8_t> bytes = icon;
      // Half of the file keeps the start of the icon but loses the rest of its data.
      if (c.damaged) bytes.resize(bytes.size() / 2);
      game.Put(c.file, bytes);
    }
    const RunResult result = RunEngine(game);
    // Holds for every case: a missing, damaged or refused icon never stops the start-up.
    EXPECT_EQ(result.code, 0);
    // Must be fatal, since the image is dereferenced below when one is expected.
    ASSERT_EQ(result.icon.has_value(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(result.icon->width, 16);
    EXPECT_EQ(result.icon->height, 16);
    EXPECT_EQ(result.icon->argb, std::vector<uint32_t>(16 * 16, kColor));
  }
}

TEST(EngineStartupTest, MainMenuFollowsTheSettingsFlags) {
  GameFolder game;
  game.startup.settingsFlags.assign(18, false);
  // Only flags 0, 1 and 17 of the 18 stay on, which must leave two items in Menu(0) and one in
  // Menu(1). They are set before Write because the engine reads them from the file.
  game.startup.settingsFlags[0] = game.startup.settingsFlags[1] = true;
  game.startup.settingsFlags[17] = true;
  game.Write();
  // Sets up its own run instead of using RunEngine, because the menus and the window have to be
  // inspected while the engine is alive.
  DesktopHost host;
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  windows.SetBoxResponder([](const ui::BoxRequest&) { return ui::IDNO; });
  {
    Engine::Settings settings;
    settings.gameFolder = game.root.string();
    settings.lockFolder = game.root.string();
    Engine engine(windows, settings);
    EXPECT_EQ(engine.Run(), 0);
    EXPECT_EQ(engine.Menu(0).count.Get(), 2);
    EXPECT_EQ(Utf8(engine.Menu(0).GetItem(0).text.Get()), "ファイル(&F)");
    EXPECT_TRUE(engine.Menu(0).GetItem(1).rightOrder.Get());
    EXPECT_EQ(engine.Menu(1).count.Get(), 1);
    EXPECT_EQ(engine.Menu(1).GetItem(0).id.Get(), 100);
    // The title is UTF-8 in the start-up data but Shift-JIS in the window, so the expected value
    // is converted.
    EXPECT_EQ(windows.GetWindowText(engine.MainWindow()),
              os::Utf8ToCp932Lossy(game.startup.gameInfo[1]));
    // Centred on the null host's 1024 by 768 desktop.
    EXPECT_EQ(windows.GetWindowRect(engine.MainWindow()).left, 192);
  }
  ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace

namespace {

// Goes to full screen and back, checking after each step that the engine, the presenter or the
// window's menu agrees with the new mode.
TEST(EngineDisplayTest, TheDisplayChangeSwitchesThePresenterAndHidesTheMenuBar) {
  GameFolder game;
  game.Write();
  DesktopHost host;
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  windows.SetBoxResponder([](const ui::BoxRequest&) { return ui::IDNO; });
  // The settings hold a plain pointer to it, so it is declared outside the block and outlives the
  // engine.
  ui::FramePresenter presenter;
  {
    Engine::Settings settings;
    settings.gameFolder = game.root.string();
    settings.lockFolder = game.root.string();
    settings.presenter = &presenter;
    Engine engine(windows, settings);
    EXPECT_EQ(engine.Run(), 0);
    // Without a real menu bar, the later checks would compare zero with zero and pass without
    // proving anything.
    ASSERT_NE(engine.MainMenuBar(), 0u);
    EXPECT_TRUE(engine.IsWindowed());
    ASSERT_TRUE(engine.ToggleFullScreen());
    EXPECT_TRUE(presenter.FullScreen());
    EXPECT_FALSE(engine.IsWindowed());
    EXPECT_EQ(windows.GetMenu(engine.MainWindow()), 0u);
    ASSERT_TRUE(engine.ToggleFullScreen());
    EXPECT_TRUE(engine.IsWindowed());
    // Returning to the window attaches the same menu bar again: full screen only detached it, and
    // the engine kept its handle.
    EXPECT_EQ(windows.GetMenu(engine.MainWindow()), engine.MainMenuBar());
    EXPECT_NE(engine.FrameSink(), nullptr);
  }
  ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace
