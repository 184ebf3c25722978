// The folders a save lives in, as a player's machine has them: a link in the game folder to the
// player's config folder that the game's statements make folders through, saves cut short whose
// slot folders are then removed, the game folder, the folder above it or the user folder
// exchanged for another while a save is under way, and a config folder that cannot be written.
// Each runs kvr-headless on a small game, as a player does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/shell/StartupFile.h"
#include "tests/engine/shell/headless/SlotSaveGame.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/WaitUntil.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class SaveFoldersRunTest : public SlotSaveGame {
 protected:
  // A config folder of the test's own, which the runs below use.
  fs::path Config() const { return Outside() / "config"; }
  fs::path Commits() const { return Config() / "kvr/commits"; }
  std::string Runner() const {
    return "XDG_CONFIG_HOME=" + Config().string() + " " + KVR_HEADLESS_PATH +
           " --timeout-ms 60000 ";
  }
  // A save of slot 4 with the test's config folder: it lands, all new, and nothing is left.
  void ExpectASaveLandsHere() {
    ASSERT_EQ(Run(Runner() + "--dialog 'ok:3|new' " + game.string() + " saving.spt", true), 0)
        << log;
    EXPECT_EQ(SlotState(), Slot::kNew) << log;
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
    EXPECT_EQ(log.find("a key of its own"), std::string::npos) << log;
  }
  // The lines of the list of generations, but its head.
  std::vector<std::string> GenerationLines() {
    std::vector<std::string> lines;
    std::istringstream text(Read(Commits() / "generations"));
    std::string line;
    for (bool head = true; std::getline(text, line); head = false) {
      if (!head) lines.push_back(line);
    }
    return lines;
  }
  void TearDown() override {
    (void)std::system(("chattr -R -i " + Outside().string() + " 2> /dev/null").c_str());
    SlotSaveGame::TearDown();
  }
};

// The game folder holds a link "config" to the player's config folder, which holds no key yet;
// the game makes the folders of the key's place through it, then folders named as the key and
// its list. Those two are refused, saying so, and the game goes on; the key's folder is the
// player's alone. Saves then land, with the player's key, not a key of a process's own. A folder
// that an earlier version let a game make at the list's name is removed by the next save, which
// lands.
TEST_F(SaveFoldersRunTest, TheGamesFoldersMadeThroughALinkToTheConfigFolderBreakNoSave) {
  MakeGame();
  SeedOldSlot();
  fs::create_directories(Config());
  fs::create_directory_symlink(Config(), game / "config");
  Assemble("folders.spt",
           "String.MakeFolder(\"config\\\\kvr\")\n"
           "String.MakeFolder(\"config\\\\kvr\\\\commits\")\n"
           "String.MakeFolder(\"config\\\\kvr\\\\commits\\\\generations\")\n"
           "String.MakeFolder(\"config\\\\kvr\\\\commits\\\\commit.key\")\n"
           "String.MakeFolder(\"config\\\\mine\")\n"
           "word = \"went on\"\nreturn 0\n");
  ASSERT_EQ(Run(Runner() + "--dump-globals " + game.string() + " folders.spt", true), 0) << log;
  EXPECT_NE(output.find("word[0]=went on"), std::string::npos) << output;
  EXPECT_NE(log.find((game / "config/kvr/commits/generations").string() +
                     ": the folder the key that seals the saves' commits is kept in: no folder "
                     "is made there"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(Commits() / "generations"));
  EXPECT_FALSE(fs::exists(Commits() / "commit.key"));
  EXPECT_TRUE(fs::is_directory(Config() / "mine"));
  EXPECT_EQ(ModeOf(Commits()) & 07777, 0700u);
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    SeedOldSlot();
    ExpectASaveLandsHere();
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Commits() / "commit.key")));
  EXPECT_EQ(ModeOf(Commits() / "commit.key") & 07777, 0600u);
  EXPECT_EQ(ModeOf(Commits()) & 07777, 0700u);
  // The folder an earlier version let a game make at the list's name.
  fs::remove(Commits() / "generations");
  fs::create_directory(Commits() / "generations");
  SeedOldSlot();
  ExpectASaveLandsHere();
  EXPECT_NE(log.find("an empty folder stood where the engine keeps a file of its own"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Commits() / "generations")));
}

// A save cut short (the runner killed once the save has staged its data file), whose slot folder
// the player then removes, three times over; then saves of the slot. The list of generations
// holds no line of a folder that is gone: it holds nothing once the saves are over.
TEST_F(SaveFoldersRunTest, TheGenerationsOfSavesCutShortInFoldersThatAreGoneAreDropped) {
  MakeGame();
  Assemble("save.spt", R"(file f
int slot, n
slot = int(System.GetSaveSlot())
if (!bool(File.OpenForWrite(f, "slot%02d.dat", slot))) { return }
File.WriteData(f, total, 1)
File.CloseFile(f)
while (!bool(File.FileExists("never.txt"))) { n += 1 }
)");
  const fs::path pidFile = Outside() / "pid";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SeedOldSlot();
    fs::create_directories(Outside());
    fs::remove(pidFile);
    // The runner in the background, its process id in a file.
    ASSERT_EQ(std::system(("(" + Runner() + "--dialog 'ok:3|new' " + game.string() +
                           " saving.spt > /dev/null 2>&1 & echo $! > " + pidFile.string() + ")")
                              .c_str()),
              0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "slot03.dat.slot03"); }));
    const pid_t pid = std::stoi(Read(pidFile));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] {
      const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
      return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
    ASSERT_FALSE(GenerationLines().empty());
    fs::remove_all(game / "Thumbs");
    fs::remove(game / "slot03.dat.slot03");
  }
  MakeGame();  // whose save function returns
  SeedOldSlot();
  ExpectASaveLandsHere();
  EXPECT_TRUE(GenerationLines().empty()) << ::testing::PrintToString(GenerationLines());
}

// The place of a save exchanged for another (renameat2 RENAME_EXCHANGE) by another process while
// the save is under way: once the save has begun, before its function writes its data file and
// its list. Whichever folder is exchanged, the slot folder, the game folder, the folder above it
// or the user folder, the save lands whole in the folders it began in, and the other receives none
// of it; a start in each afterwards finds nothing to put in order.
TEST_F(SaveFoldersRunTest, AFolderExchangedUnderASaveReceivesNoneOfIt) {
  enum class Exchanged { kSlots, kGame, kAbove, kUser };
  const struct {
    const char* what;
    Exchanged exchanged;
  } cases[] = {{"the slot folder", Exchanged::kSlots},
               {"the game folder", Exchanged::kGame},
               {"the folder above the game", Exchanged::kAbove},
               {"the user folder", Exchanged::kUser}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool user = c.exchanged == Exchanged::kUser;
    const fs::path nest = game / "nest";
    const fs::path play = nest / "play";
    std::error_code ignored;
    fs::remove_all(nest, ignored);
    fs::remove_all(game / "nest-twin", ignored);
    fs::remove_all(Outside(), ignored);
    fs::create_directories(play);
    fs::create_directories(Outside());
    StartupFile startup;
    startup.scripts = {"", "", "", "save", "load"};
    if (user) startup.folders = {"", "save/"};
    ASSERT_TRUE(kvr::tools::HostFiles::Write((play / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup)));
    Assemble("nest/play/global.dat", ".globaldata\n.include \"globals.kvs\"\n");
    Assemble("nest/play/save.spt", R"(file f
stringlist l
int slot, n
slot = int(System.GetSaveSlot())
String.MakeFolder("waiting")
while (!bool(File.FileExists("go.txt"))) { n += 1 }
if (!bool(File.OpenForWrite(f, "slot%02d.dat", slot))) { return }
File.WriteData(f, total, 1)
File.CloseFile(f)
ListString.AddListString(l, "saved")
ListString.SaveList(l, "list%02d.txt", slot)
)");
    Assemble("nest/play/load.spt", "return 0\n");
    Assemble("nest/play/saving.spt", "total = 7\nSystem.OpenSystemDialog(5)\nreturn 0\n");
    Assemble("nest/play/idle.spt", "return 0\n");
    const fs::path user_folder = user ? play / "save" : play;
    fs::create_directories(user_folder / "Thumbs");
    ASSERT_TRUE(kvr::tools::HostFiles::WriteText((play / "slot03.dat").string(), IntRecord(5)));
    std::ofstream(user_folder / "Thumbs/spd03.sav", std::ios::binary) << "old picture";
    std::ofstream(user_folder / "Thumbs/std03.sav", std::ios::binary) << "old";
    // The other folder: a copy of what is exchanged, beside it.
    const fs::path mine = c.exchanged == Exchanged::kSlots   ? play / "Thumbs"
                          : c.exchanged == Exchanged::kGame  ? play
                          : c.exchanged == Exchanged::kAbove ? nest
                                                             : play / "save";
    const fs::path twin = c.exchanged == Exchanged::kUser || c.exchanged == Exchanged::kSlots
                              ? Outside() / mine.filename()
                              : fs::path(mine.string() + "-twin");
    fs::copy(mine, twin, fs::copy_options::recursive);
    const auto twinSnapshot = [&] {
      return FolderSnapshot(twin, [](const std::string& path) {
        return path.ends_with("/go.txt") || path.ends_with("/out.txt") ||
               path.ends_with("/log.txt");
      });
    };
    const std::vector<std::string> twinBefore = twinSnapshot();
    const auto exchange = [&] {
      return renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, twin.c_str(), RENAME_EXCHANGE) == 0;
    };
    std::atomic<bool> ended{false};
    std::atomic<bool> exchanged{false};
    std::thread other([&] {
      // Once the save function runs, or the run is over.
      while (!ended && !fs::exists(play / "waiting")) std::this_thread::yield();
      if (ended || !exchange()) return;
      exchanged = true;
      std::ofstream(play / "go.txt") << "go";
    });
    const int status =
        Run("--timeout-ms 60000 --dialog 'ok:3|new' " + play.string() + " saving.spt");
    ended = true;
    other.join();
    ASSERT_TRUE(exchanged) << log;
    ASSERT_TRUE(exchange());
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Read(play / "slot03.dat"), IntRecord(7)) << log;
    EXPECT_TRUE(Read(user_folder / "Thumbs/spd03.sav").starts_with("BM"));
    EXPECT_EQ(Read(user_folder / "Thumbs/std03.sav"), "new\r\n");
    EXPECT_EQ(Read(user_folder / "list03.txt"), "saved");
    EXPECT_EQ(twinSnapshot(), twinBefore);
    // A start in each folder finds nothing left to put in order.
    const fs::path twinGame = c.exchanged == Exchanged::kGame    ? twin
                              : c.exchanged == Exchanged::kAbove ? twin / "play"
                                                                 : fs::path();
    for (const fs::path& folder : {play, twinGame}) {
      if (folder.empty()) continue;
      ASSERT_EQ(Run("--timeout-ms 60000 " + folder.string() + " idle.spt"), 0) << log;
      EXPECT_EQ(log.find("save slot"), std::string::npos) << log;
    }
    EXPECT_EQ(twinSnapshot(), twinBefore);
  }
}

// A config folder that cannot be written (here immutable, as "chattr +i" makes it), with the
// player's key in it or none: the save is not made, the box and standard error say why, the slot
// keeps its last save, and the game goes on, the same way in both cases.
TEST_F(SaveFoldersRunTest, AConfigFolderThatCannotBeWrittenFailsTheSaveAndTheGameGoesOn) {
  MakeGame();
  Assemble("saving.spt", "total = 7\nSystem.OpenSystemDialog(5)\nword = \"went on\"\nreturn 0\n");
  for (const bool key : {true, false}) {
    SCOPED_TRACE(key ? "with a key" : "without a key");
    std::error_code ignored;
    (void)std::system(("chattr -R -i " + Outside().string() + " 2> /dev/null").c_str());
    fs::remove_all(Config(), ignored);
    fs::create_directories(Commits());
    if (key) {
      SeedOldSlot();
      ExpectASaveLandsHere();
      ASSERT_TRUE(fs::exists(Commits() / "commit.key"));
    }
    if (std::system(("chattr +i " + Commits().string() + " 2> /dev/null").c_str()) != 0) {
      GTEST_SKIP() << "chattr cannot make a folder immutable here";
    }
    SeedOldSlot();
    EXPECT_EQ(Run(Runner() + "--box yes --dump-globals --dialog 'ok:3|new' " + game.string() +
                      " saving.spt",
                  true),
              0)
        << log;
    EXPECT_NE(output.find("word[0]=went on"), std::string::npos) << output;
    EXPECT_EQ(SlotState(), Slot::kOld);
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
    EXPECT_NE(log.find("slot 4 was not saved"), std::string::npos) << log;
    EXPECT_NE(log.find("saves need a config folder the engine can write"), std::string::npos)
        << log;
    EXPECT_NE(log.find("の書き込みに失敗しました"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }
}

}  // namespace
