#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/MessageBoxHost.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/PackWriter.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::HostFiles;
using kvr::tools::PackWriter;
using Kind = GameSystem::DataKind;

// Answers the CD boxes from a table (Retry = true) and records them; a hook runs before each
// answer, so a test can insert the CD while the box is open.
class ScriptedBoxHost : public MessageBoxHost {
 public:
  bool AskRetry(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text});
    if (beforeAnswer) beforeAnswer(boxes.size());
    if (answers.empty()) return false;
    const bool retry = answers.front();
    answers.pop_front();
    return retry;
  }

  std::deque<bool> answers;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::function<void(size_t box)> beforeAnswer;
};

// Loads each request with File, as a device does, and records it.
struct RecordingLoader {
  struct Request {
    std::string name;
    std::string archive;
    bool loaded;
    std::string bytes;
  };

  GameSystem::Loader Loader() {
    return [this](const LoadRequest& request) {
      File file;
      const bool loaded = file.Load(request);
      requests.push_back({request.name, request.archive, loaded,
                          loaded ? std::string(reinterpret_cast<const char*>(file.GetData()),
                                               static_cast<size_t>(file.GetDataSize()))
                                 : std::string()});
      return loaded;
    };
  }

  std::vector<Request> requests;
};

std::string Sjis(std::string_view utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

// A game tree:
//   game/            program folder
//     bg/            pictures, plain files
//     data/data.pak  data archive
//     se/ bgm/bgm.pak midi/ movie/ shot?/ voice/pack1/voice1.pak voice/pack2/
//     override/      override base: data/, bgm/, voice/v1/
//   cd/              the game CD (configured CD root): DISC.ID and DATA/extra/
class GameSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder = fs::current_path();
    for (const char* folder :
         {"game/bg", "game/data", "game/se", "game/bgm", "game/midi", "game/movie",
          "game/voice/pack1", "game/voice/pack2", "game/override/data", "game/override/bgm",
          "game/override/voice/v1", "home/Documents"}) {
      fs::create_directories(root / folder);
    }
    Write("game/bg/title.bmp", "plain picture");
    Write("game/se/click.wav", "wave");
    Write("game/midi/song.mid", "midi");
    Write("game/se/music.OGG", "ogg");
    Write("game/voice/pack2/a001.ogg", "plain voice");
    Write("game/override/data/patched.txt", "from the override folder");
    Write("game/override/voice/v1/001.ogg", "override voice");
    Pack("game/data/data.pak", {{"patched.txt", "from the archive"},
                                {"only.txt", "archive only"},
                                {"packed.txt", "unpacked text"}});
    Pack("game/bgm/bgm.pak", {{"theme.ogg", "stream"}});
    Pack("game/voice/pack1/voice1.pak", {{"001.ogg", "archived voice"}, {"002.ogg", "v2"}});
    std::ofstream(root / "mounts");  // no optical media on this machine, as far as tests know

    paths.folderNames = {"DATA", "save",  "bg",   "data",  "se",      "bgm",
                         "midi", "movie", "shot", "voice", "override"};
    paths.archiveNames = {"", "data.pak", "", "bgm.pak", ""};
    paths.overrideNames = {"bg", "data", "se", "bgm", "midi", "voice"};
    paths.cdMarkers = {"DISC.ID"};
    paths.voicePacks = {{"pack1", "voice1.pak", "v1"}, {"pack2", "", "v2"}};
    system.SetBoxHost(&boxes);
    system.SetCdDrives(os::CdDrives(root / "cd", root / "mounts"));
    system.SetDocumentsFolder(root / "home/Documents");
  }
  void TearDown() override { fs::current_path(savedFolder); }

  void Write(const std::string& path, std::string_view text) {
    ASSERT_TRUE(HostFiles::WriteText(root / path, text));
  }
  void Pack(const std::string& path, std::vector<std::pair<std::string, std::string>> entries) {
    PackWriter writer;
    for (auto& [name, text] : entries) {
      ASSERT_TRUE(writer.Add(name, std::vector<uint8_t>(text.begin(), text.end()),
                             /*compress=*/name == "packed.txt"));
    }
    ASSERT_TRUE(writer.Write(root / path));
  }
  void InsertCd() {
    fs::create_directories(root / "cd/DATA/extra");
    std::ofstream(root / "cd/DISC.ID") << "disc";
  }
  std::string Game(const std::string& path) const { return root / ("game/" + path); }

  // The seven start-up calls in the shell's order.
  bool StartUp() {
    system.SetStartupPaths(paths);
    system.FindDataCd();
    system.SetProgramFolder(root / "game");
    system.ResolveUserFolder();
    system.ResolveProgramSubfolder();
    if (!system.ResolveDataFolders()) return false;
    system.BuildArchivePaths();
    system.BuildUserFilePaths();
    return true;
  }

  TempFolder root;
  fs::path savedFolder;
  GameSystem::StartupPaths paths;
  ScriptedBoxHost boxes;
  GameSystem system;
};

TEST_F(GameSystemTest, StartUpResolvesEveryLocation) {
  ASSERT_TRUE(StartUp());
  const GameSystem::DataFolders& folders = system.dataFolders;
  EXPECT_EQ(folders.programFolder, root.Path() + "/game");
  EXPECT_EQ(folders.picturesFolder, Game("bg"));
  EXPECT_EQ(folders.dataFolder, "");  // replaced by its archive
  EXPECT_EQ(system.archivePaths.data, Game("data/data.pak"));
  EXPECT_EQ(folders.soundsFolder, Game("se"));
  EXPECT_EQ(folders.streamsFolder, "");
  EXPECT_EQ(system.archivePaths.streams, Game("bgm/bgm.pak"));
  EXPECT_EQ(system.archivePaths.pictures, "");
  EXPECT_EQ(folders.moviesFolder, Game("movie"));
  EXPECT_EQ(folders.voicesFolder, Game("voice"));
  EXPECT_EQ(folders.voicePackFolders, (std::vector<std::string>{"", Game("voice/pack2")}));
  EXPECT_EQ(system.archivePaths.voicePackArchives,
            (std::vector<std::string>{Game("voice/pack1/voice1.pak"), ""}));
  EXPECT_EQ(system.overrideFolders.data, Game("override/data"));
  EXPECT_EQ(system.overrideFolders.pictures, Game("override/bg"));
  EXPECT_EQ(system.overrideFolders.voicePackOverrides,
            (std::vector<std::string>{Game("override/voice/v1"), Game("override/voice/v2")}));
  EXPECT_EQ(folders.cdRoot, "");
  EXPECT_TRUE(boxes.boxes.empty());
  // Created at start-up; relative game paths start in the program folder, and the current folder
  // stays where it was.
  EXPECT_EQ(folders.userDataFolder, Game("save"));
  EXPECT_TRUE(fs::is_directory(Game("save")));
  EXPECT_EQ(folders.screenshotFolder, Game("shot"));
  EXPECT_TRUE(fs::is_directory(Game("shot")));
  EXPECT_EQ(os::PathResolver::Instance().FindExisting("SE\\click.wav"), Game("se/click.wav"));
  EXPECT_EQ(fs::current_path(), savedFolder);
}

TEST_F(GameSystemTest, UserFolderOptionPutsUserFilesUnderDocuments) {
  paths.userFolderOption = true;
  paths.userFilesSubPath = "varnel\\game";
  ASSERT_TRUE(StartUp());
  const std::string base = root / "home/Documents/varnel/game";
  EXPECT_EQ(system.dataFolders.userDataFolder, base + "/save");
  EXPECT_TRUE(fs::is_directory(base + "/save"));
  EXPECT_EQ(system.overrideFolders.data, base + "/override/data");
  EXPECT_EQ(system.dataFolders.screenshotFolder, Game("shot"));  // always the program folder
}

TEST_F(GameSystemTest, EmptyNamesGiveProgramFolderAndNoOverrides) {
  paths.folderNames = {"", "", "", "data"};  // the rest of the list is missing
  paths.archiveNames.clear();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(system.dataFolders.picturesFolder, Game("").substr(0, Game("").size() - 1));
  EXPECT_EQ(system.dataFolders.dataFolder, Game("data"));
  EXPECT_EQ(system.dataFolders.userDataFolder, "");
  EXPECT_EQ(system.dataFolders.screenshotFolder, "");
  EXPECT_EQ(system.overrideFolders.data, "");
  EXPECT_EQ(system.overrideFolders.voicePackOverrides, (std::vector<std::string>{"", ""}));
}

TEST_F(GameSystemTest, JapaneseFolderNamesResolveOnDisk) {
  // The game folder's host name is UTF-8; names from the start-up file are Shift-JIS, "表"
  // ending in the byte of a backslash.
  fs::create_directories(root / "ゲーム表/背景表");
  ASSERT_TRUE(HostFiles::WriteText(root / "ゲーム表/背景表/絵.bmp", "picture"));
  paths.folderNames = {"", "", Sjis("背景表")};
  system.SetStartupPaths(paths);
  system.SetProgramFolder(root / "ゲーム表");
  ASSERT_TRUE(system.ResolveDataFolders());
  EXPECT_EQ(system.dataFolders.picturesFolder, Sjis(root / "ゲーム表/背景表"));
  RecordingLoader loader;
  EXPECT_TRUE(system.LoadByKind(Kind::kPictures, Sjis("絵.bmp"), loader.Loader()));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(GameSystemTest, FolderOnTheCdFoundAtStartUpNeedsNoBox) {
  paths.folderNames[7] = "extra";
  InsertCd();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(system.dataFolders.cdRoot, root / "cd/DATA");
  EXPECT_EQ(system.dataFolders.moviesFolder, root / "cd/DATA/extra");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(GameSystemTest, MissingFolderAsksForTheCdUntilRetryFindsIt) {
  paths.folderNames[7] = "extra";
  boxes.answers = {true, true};
  boxes.beforeAnswer = [this](size_t box) {
    if (box == 2) InsertCd();  // the player inserts the CD while the second box is open
  };
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(system.dataFolders.moviesFolder, root / "cd/DATA/extra");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  const std::string expected = Sjis(
      "インストール先にフォルダ「extra」が存在しません。\n"
      "フォルダのデータをＣＤから読み込むため、ＣＤが必要です。\n"
      "正しいＣＤを入れて再試行ボタンを押してください。");
  EXPECT_EQ(boxes.boxes[0], std::make_pair(Sjis("エラー"), expected));
  EXPECT_EQ(boxes.boxes[1], boxes.boxes[0]);  // still no CD after the first retry
  EXPECT_EQ(os::PathResolver::Instance().FindExisting("."),
            fs::path(Game("")).parent_path().string());
}

TEST_F(GameSystemTest, CdWithoutTheFolderAsksForTheRightCd) {
  paths.folderNames[7] = "missing";
  InsertCd();
  boxes.answers = {true};
  boxes.beforeAnswer = [this](size_t) { fs::create_directories(root / "cd/DATA/missing"); };
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(system.dataFolders.moviesFolder, root / "cd/DATA/missing");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].second, Sjis("ＣＤに「missing」フォルダがありません\n"
                                        "正しいＣＤを入れて再試行ボタンを押してください"));
}

TEST_F(GameSystemTest, CancelStopsStartUp) {
  struct Case {
    const char* name;
    bool cdInserted;
    std::deque<bool> answers;
    size_t boxesShown;
  };
  const Case cases[] = {
      {"no CD, cancel", false, {false}, 1},
      {"no CD, retry then cancel", false, {true, false}, 2},
      {"wrong CD, retry then cancel", true, {true, false}, 2},
  };
  for (const Case& c : cases) {
    GameSystem fresh;
    ScriptedBoxHost host;
    host.answers = c.answers;
    if (c.cdInserted) InsertCd();
    paths.folderNames[6] = "nowhere";
    fresh.SetStartupPaths(paths);
    fresh.SetBoxHost(&host);
    fresh.SetCdDrives(os::CdDrives(root / "cd", root / "mounts"));
    fresh.FindDataCd();
    fresh.SetProgramFolder(root / "game");
    EXPECT_FALSE(fresh.ResolveDataFolders()) << c.name;
    EXPECT_EQ(host.boxes.size(), c.boxesShown) << c.name;
  }
  // Without a way to ask, the answer is Cancel.
  GameSystem unattended;
  unattended.SetStartupPaths(paths);
  unattended.SetProgramFolder(root / "game");
  EXPECT_FALSE(unattended.ResolveDataFolder("nowhere").has_value());
}

TEST_F(GameSystemTest, EachKindLooksInItsPlacesInOrder) {
  ASSERT_TRUE(StartUp());
  struct Step {
    std::string name;
    std::string archive;
    bool loaded;
  };
  struct Case {
    Kind kind;
    std::string file;
    bool result;
    std::vector<Step> steps;
  };
  const std::string dataPak = Game("data/data.pak");
  const Case cases[] = {
      // No archive: the plain folder only, never the override folder.
      {Kind::kPictures, "title.bmp", true, {{Game("bg/title.bmp"), "", true}}},
      {Kind::kPictures, "none.bmp", false, {{Game("bg/none.bmp"), "", false}}},
      {Kind::kSounds, "click.wav", true, {{Game("se/click.wav"), "", true}}},
      {Kind::kMidi, "song.mid", true, {{Game("midi/song.mid"), "", true}}},
      // Archive: the override file first, then the entry.
      {Kind::kData, "patched.txt", true, {{Game("override/data/patched.txt"), "", true}}},
      {Kind::kData,
       "only.txt",
       true,
       {{Game("override/data/only.txt"), "", false}, {"only.txt", dataPak, true}}},
      {Kind::kData,
       "none.txt",
       false,
       {{Game("override/data/none.txt"), "", false}, {"none.txt", dataPak, false}}},
      {Kind::kStreams,
       "theme.ogg",
       true,
       {{Game("override/bgm/theme.ogg"), "", false}, {"theme.ogg", Game("bgm/bgm.pak"), true}}},
  };
  for (const Case& c : cases) {
    RecordingLoader loader;
    EXPECT_EQ(system.LoadByKind(c.kind, c.file, loader.Loader()), c.result) << c.file;
    ASSERT_EQ(loader.requests.size(), c.steps.size()) << c.file;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(loader.requests[i].name, c.steps[i].name) << c.file;
      EXPECT_EQ(loader.requests[i].archive, c.steps[i].archive) << c.file;
      EXPECT_EQ(loader.requests[i].loaded, c.steps[i].loaded) << c.file;
    }
  }
}

TEST_F(GameSystemTest, ArchiveWithoutOverrideFolderLoadsTheEntry) {
  paths.folderNames[10] = "";
  ASSERT_TRUE(StartUp());
  RecordingLoader loader;
  EXPECT_TRUE(system.LoadByKind(Kind::kData, "patched.txt", loader.Loader()));
  ASSERT_EQ(loader.requests.size(), 1u);
  EXPECT_EQ(loader.requests[0].bytes, "from the archive");
}

TEST_F(GameSystemTest, DataFilesLoadUnpackedAndOverridden) {
  ASSERT_TRUE(StartUp());
  File file;
  ASSERT_TRUE(system.LoadDataFile(file, "patched.txt"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize()),
            "from the override folder");
  std::string text;
  ASSERT_TRUE(system.LoadTextFile(text, "PACKED.TXT"));  // entry names ignore case
  EXPECT_EQ(text, "unpacked text");
  EXPECT_FALSE(system.LoadTextFile(text, "none.txt"));
}

// The script's file test looks where pictures are: the pictures folder, or with a pictures
// archive the pictures override folder and then the archive; never among the data files.
TEST_F(GameSystemTest, DataFileExistsLooksAtThePlacesOfPictures) {
  fs::create_directories(root / "game/override/bg");
  Write("game/override/bg/patched.bmp", "picture of the override folder");
  Pack("game/bg/bg.pak", {{"archived.bmp", "picture"}});
  paths.archiveNames[0] = "bg.pak";
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(system.DataFileExists("archived.bmp"));  // pictures archive only
  EXPECT_TRUE(system.DataFileExists("ARCHIVED.BMP"));  // entry names ignore case
  EXPECT_TRUE(system.DataFileExists("patched.bmp"));   // pictures override folder
  EXPECT_FALSE(system.DataFileExists("title.bmp"));    // the pictures folder is packed
  EXPECT_FALSE(system.DataFileExists("only.txt"));     // data archive
  EXPECT_FALSE(system.DataFileExists("patched.txt"));  // data override folder
  EXPECT_FALSE(system.DataFileExists("none.txt"));
}

// Without a pictures archive the plain pictures folder is the place, and no override folder.
TEST_F(GameSystemTest, DataFileExistsLooksInThePicturesFolderWhenThePicturesAreLoose) {
  fs::create_directories(root / "game/override/bg");
  Write("game/override/bg/patched.bmp", "picture of the override folder");
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(system.DataFileExists("title.bmp"));
  EXPECT_TRUE(system.DataFileExists("TITLE.BMP"));
  EXPECT_FALSE(system.DataFileExists("patched.bmp"));
  EXPECT_FALSE(system.DataFileExists("patched.txt"));
}

TEST_F(GameSystemTest, VoicesUseTheMatchingPacksOverrideFolder) {
  ASSERT_TRUE(StartUp());
  struct Case {
    std::string name;
    std::string archive;
    bool result;
    std::vector<std::string> bytesTried;  // "" for a request that failed
  };
  const std::string pack1 = Game("voice/pack1/voice1.pak");
  const Case cases[] = {
      // The matching pack's override folder holds 001.ogg under the name's last element.
      {"sub\\001.ogg", pack1, true, {"override voice"}},
      {"002.ogg", pack1, true, {"", "v2"}},
      // An archive no pack lists: only the archive.
      {"001.ogg", Game("data/data.pak"), false, {""}},
      // No archive: the name is the whole path.
      {Game("voice/pack2/a001.ogg"), "", true, {"plain voice"}},
      {"", pack1, false, {}},
  };
  for (const Case& c : cases) {
    RecordingLoader loader;
    EXPECT_EQ(system.LoadVoiceWith(c.name, c.archive, loader.Loader()), c.result) << c.name;
    std::vector<std::string> tried;
    for (const auto& request : loader.requests) tried.push_back(request.bytes);
    EXPECT_EQ(tried, c.bytesTried) << c.name;
  }
}

TEST_F(GameSystemTest, NamesThatLeaveTheGameFoldersAreRefused) {
  Write("secret.txt", "outside the game");
  ASSERT_TRUE(StartUp());
  const struct {
    Kind kind;
    std::string name;
    std::string loadedFrom;  // empty: refused before anything is opened
  } cases[] = {
      {Kind::kPictures, "..\\..\\secret.txt", ""},
      {Kind::kPictures, "../../secret.txt", ""},
      {Kind::kPictures, "sub\\..\\..\\..\\secret.txt", ""},
      {Kind::kPictures, "C:\\secret.txt", ""},
      {Kind::kData, "..\\..\\..\\secret.txt", ""},  // the override folder is no way out
      // A leading separator or a ".." that stays inside keeps the name in its folder.
      {Kind::kPictures, "\\title.bmp", Game("bg/title.bmp")},
      {Kind::kPictures, "x\\..\\title.bmp", Game("bg/x/../title.bmp")},
  };
  for (const auto& c : cases) {
    RecordingLoader loader;
    testing::internal::CaptureStderr();
    const bool loaded = system.LoadByKind(c.kind, c.name, loader.Loader());
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, !c.loadedFrom.empty()) << c.name;
    if (c.loadedFrom.empty()) {
      EXPECT_TRUE(loader.requests.empty()) << c.name;
      EXPECT_NE(logged.find("leaves the game's folders"), std::string::npos) << logged;
    } else {
      ASSERT_EQ(loader.requests.size(), 1u) << c.name;
      EXPECT_EQ(loader.requests[0].name, c.loadedFrom);
    }
  }
  // A voice without an archive is a whole path: it must lie in the game folder (or on the CD).
  for (const std::string& path : {root / "secret.txt", Game("voice/../../secret.txt")}) {
    RecordingLoader loader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(system.LoadVoiceWith(path, "", loader.Loader())) << path;
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loader.requests.empty()) << path;
  }
}

TEST_F(GameSystemTest, LoadFailuresAreExplainedByTheFileAtFault) {
  ASSERT_TRUE(StartUp());
  const std::string dataPak = Game("data/data.pak");
  // A directory whose entry points past the end, and one cut short.
  Pack("game/data/late.pak", {{"late.txt", "0123456789"}});
  fs::resize_file(Game("data/late.pak"), fs::file_size(Game("data/late.pak")) - 4);
  Write("game/override/data/broken.txt", std::string("ZLC3\x40\0\0\0garbage", 15));
  const struct {
    std::string archive;  // replaces the data archive
    std::string name;
    std::string file;
    std::string reason;
  } cases[] = {
      {"", "absent.txt", dataPak, "has no entry absent.txt"},
      {"", "broken.txt", Game("override/data/broken.txt"), "damaged ZLC3 data"},
      {Game("data/late.pak"), "late.txt", Game("data/late.pak"),
       "entry late.txt lies past the end of the archive"},
      {Game("data/gone.pak"), "x.txt", Game("data/gone.pak"), "missing"},
  };
  for (const auto& c : cases) {
    if (!c.archive.empty()) system.archivePaths.data = c.archive;
    const GameSystem::LoadProblem problem = system.ExplainLoadFailure(Kind::kData, c.name);
    EXPECT_EQ(problem.file, c.file) << c.name;
    EXPECT_EQ(problem.reason, c.reason) << c.name;
  }
  system.archivePaths.pictures.clear();
  EXPECT_EQ(system.ExplainLoadFailure(Kind::kPictures, "none.bmp").reason, "missing");
}

TEST(GameSystemNamesTest, OggEndingIgnoresCase) {
  for (const char* name : {"a.ogg", "a.OGG", "dir\\b.Ogg", ".ogg"}) {
    EXPECT_TRUE(GameSystem::IsOggName(name)) << name;
  }
  for (const char* name : {"a.wav", "a", "ogg", "a.ogg.wav", "a.og", ""}) {
    EXPECT_FALSE(GameSystem::IsOggName(name)) << name;
  }
}

TEST(GameSystemReadersTest, ListFileLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"a\r\nbb\r\n", {"a", "bb"}},
      {"a\r\nbb", {"a", "bb"}},  // the last line needs no line end
      {"a\r\n\r\n\r\nb\r\n", {"a", "b"}},
      {"abc\nde\n", {"abc", "de"}},  // LF-only lines keep their last character
      {"\n\n\r\n", {}},
      {"", {}},
      {"x\r", {"x\r"}},  // a CR is dropped only before an LF
      // A last line of control characters only is no line: an end-of-file mark.
      {"a\r\nb\r\n\x1a", {"a", "b"}},
      {"a\r\nb\x1a", {"a", "b\x1a"}},
      {"a\r\n\r", {"a"}},
      {"a\r\n\x1a\r\n", {"a", "\x1a"}},  // with a line end it is a line
      {"a\rb\r\n", {"a\rb"}},
      {"one\r\ntwo\0three\r\n"sv, {"one", "two"}},
      {"\x83\x5C\r\n\x95\x5C\n", {"\x83\x5C", "\x95\x5C"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"kept"};
    GameSystem::SplitListText(c.text, lines);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected) << testing::PrintToString(std::string(c.text));
  }
}

TEST(GameSystemReadersTest, RecordFilesReadWhatTheDataHolds) {
  const auto records = [](int32_t count, std::vector<int32_t> values) {
    std::string bytes(reinterpret_cast<const char*>(&count), 4);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return bytes;
  };
  const std::vector<int32_t> two = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::string bytes;
    size_t count;
  };
  const Case cases[] = {
      {records(2, two), 2},       {records(3, two), 2},
      {records(1, two), 1},       {records(0, two), 0},
      {records(-1, two), 0},      {records(INT32_MAX, two), 2},
      {records(2, {1, 2, 3}), 0}, {std::string("\x02\x00", 2), 0},
      {std::string(), 0},
  };
  for (const Case& c : cases) {
    std::vector<Rect> rects = {Rect(9, 9, 9, 9)};
    GameSystem::ReadRecords(c.bytes, rects);
    ASSERT_EQ(rects.size(), c.count + 1);
    if (c.count > 0) {
      EXPECT_EQ(rects[1].left, 1);
      EXPECT_EQ(rects[1].bottom, 4);
    }
    if (c.count > 1) {
      EXPECT_EQ(rects[2].right, 7);
    }
  }
}

TEST_F(GameSystemTest, ListAndRecordFilesLoadThroughTheDataKind) {
  Write("game/override/data/names.lst", "\x83\x41\r\nbeta\r\n");
  ASSERT_TRUE(StartUp());
  std::vector<std::string> lines;
  ASSERT_TRUE(system.LoadListFile(lines, "names.lst"));
  EXPECT_EQ(lines, (std::vector<std::string>{"\x83\x41", "beta"}));
  EXPECT_FALSE(system.LoadListFile(lines, "none.lst"));
  std::vector<Rect> rects;
  EXPECT_FALSE(system.LoadRecordFile(rects, "none.rec"));
  EXPECT_TRUE(system.LoadRecordFile(rects, "only.txt"));  // "arch" read as a count: no records
  EXPECT_TRUE(rects.empty());
}

class RecordingCapture : public ScreenCapture {
 public:
  void CapturePending(GameSystem& system, CaptureSource) override {
    ++calls;
    system.captureRequest.screenshot = false;
    system.captureRequest.requested = false;
  }
  int calls = 0;
};

TEST_F(GameSystemTest, CaptureRequestsAreServedOrDropped) {
  paths.folderNames[8] = "";
  ASSERT_TRUE(StartUp());
  system.CapturePending();  // nothing asked
  system.captureRequest.requested = true;
  system.CapturePending();  // no capture device: dropped, so the dialog does not wait
  EXPECT_FALSE(system.captureRequest.requested);
  RecordingCapture capture;
  system.SetScreenCapture(&capture);
  system.captureRequest.screenshot = true;
  system.captureRequest.requested = true;
  system.CapturePending();  // a screenshot without a screenshot folder is dropped
  EXPECT_EQ(capture.calls, 0);
  EXPECT_FALSE(system.captureRequest.requested);
  EXPECT_FALSE(system.captureRequest.screenshot);
  system.captureRequest.requested = true;  // then a thumbnail for the save dialog
  system.CapturePending();
  EXPECT_EQ(capture.calls, 1);
}

}  // namespace
