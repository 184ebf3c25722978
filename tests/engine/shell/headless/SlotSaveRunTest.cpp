// Saving and loading a slot through kvr-headless as a player does: the slot dialog answered from
// the command line runs the game's save and load functions named in the start-up file, and the
// slot's files land as one commit, whatever kills the process or fills the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/shell/StartupFile.h"
#include "tests/engine/shell/headless/HeadlessGame.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace {

namespace fs = std::filesystem;

// The typed data file of one Int record.
std::string IntRecord(uint8_t value) {
  return std::string("\0\0\0\0", 4) + static_cast<char>(value) + std::string("\0\0\0", 3);
}

class SlotSaveRunTest : public HeadlessGame {
 protected:
  enum class Slot { kOld, kNew, kMixed };

  // A game whose start-up file names "save" and "load" as its save and load functions (list A
  // entries 3 and 4), which nothing else loads. The save function writes `total` into
  // "slotNN.dat" `records` times; the load function reads it back and notes the slot.
  void MakeGame(int records = 1) {
    StartupFile startup;
    startup.scripts = {"", "", "", "save", "load"};
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup)));
    Assemble("save.spt",
             "file f\nint slot, n\nslot = int(System.GetSaveSlot())\n"
             "if (!bool(File.OpenForWrite(f, \"slot%02d.dat\", slot))) { return }\n"
             "while (n < " +
                 std::to_string(records) +
                 ") {\n  File.WriteData(f, total, 1)\n  n += 1\n}\n"
                 "File.CloseFile(f)\nword = \"saved\"\n");
    Assemble("load.spt", R"(file f
int slot
slot = int(System.GetLoadSlot())
cells[0][0] = slot
if (!bool(File.OpenForRead(f, "slot%02d.dat", slot))) { return }
File.ReadData(f, total, 1)
File.CloseFile(f)
)");
    Assemble("saving.spt", "total = 7\nSystem.OpenSystemDialog(5)\nreturn 0\n");
    Assemble("idle.spt", "return 0\n");
  }

  // Slot 3 as an earlier save left it: `total` 5, a picture and a comment of its own.
  void SeedOldSlot() {
    fs::create_directories(game / "Thumbs");
    ASSERT_TRUE(kvr::tools::HostFiles::WriteText((game / "slot03.dat").string(), IntRecord(5)));
    std::ofstream(game / "Thumbs/spd03.sav", std::ios::binary) << "old picture";
    std::ofstream(game / "Thumbs/std03.sav", std::ios::binary) << "old";
  }

  // Whether each of slot 3's files is the old one or the one "saving.spt" writes with the
  // comment "new".
  Slot SlotState() {
    const std::vector<bool> isNew = {Read(game / "slot03.dat") == IntRecord(7),
                                     Read(game / "Thumbs/spd03.sav").starts_with("BM"),
                                     Read(game / "Thumbs/std03.sav") == "new\r\n"};
    const std::vector<bool> isOld = {Read(game / "slot03.dat") == IntRecord(5),
                                     Read(game / "Thumbs/spd03.sav") == "old picture",
                                     Read(game / "Thumbs/std03.sav") == "old"};
    if (std::all_of(isNew.begin(), isNew.end(), [](bool b) { return b; })) return Slot::kNew;
    if (std::all_of(isOld.begin(), isOld.end(), [](bool b) { return b; })) return Slot::kOld;
    return Slot::kMixed;
  }

  // What a save left beside the game's and the slot's own files.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".slot03") || name.find(".tmp") != std::string::npos ||
          name == "slot03.commit" || name == "slot03.staging") {
        names.push_back(fs::relative(entry.path(), game).string());
      }
    }
    return names;
  }

  // After a save that failed on `file` for `reason`: the slot keeps its last save whole, nothing
  // of the save is left, and standard error names the file and why.
  void ExpectTheSlotKept(const std::string& file, const std::string& reason) {
    EXPECT_EQ(SlotState(), Slot::kOld);
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
    const std::string told = file + " ]の書き込みに失敗しました (" + reason + ")";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_NE(log.find("slot 4 was not saved"), std::string::npos) << log;
  }
};

// The start-up file's save and load functions run when the slot dialog saves and loads, as they
// do in the engine: the game's data goes into the slot with the picture and the typed comment,
// and comes back.
TEST_F(SlotSaveRunTest, TheSaveAndLoadFunctionsOfTheStartupFileRun) {
  MakeGame();
  Assemble("main.spt", R"(total = 7
System.OpenSystemDialog(5)
total = 0
System.OpenSystemDialog(6)
return total
)");
  EXPECT_EQ(Run("--dump-globals --timeout-ms 60000 --dialog 'ok:3|first save' --dialog ok:3 " +
                game.string() + " main.spt"),
            7)
      << log;
  EXPECT_NE(output.find("word[0]=saved"), std::string::npos) << output;
  EXPECT_NE(output.find("cells[0]=3"), std::string::npos) << output;
  EXPECT_EQ(Read(game / "slot03.dat"), IntRecord(7));
  EXPECT_EQ(Read(game / "Thumbs/spd03.sav").substr(0, 2), "BM");
  EXPECT_EQ(Read(game / "Thumbs/std03.sav"), "first save\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

// strace kills the runner as it enters its Nth rename (then, in a second round, its Nth
// removal), for every N until a save runs to its end. Right after the kill each of the slot's
// files is old or new, and a slot with both has its commit on disk; once the runner has started
// again the slot is all old or all new (all new when the commit had landed), and nothing of the
// save is left.
TEST_F(SlotSaveRunTest, AKillAtAnyStepOfASaveLeavesTheSlotAllOldOrAllNew) {
  if (std::system("strace -f -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace processes here";
  }
  MakeGame();
  for (const std::string calls : {"rename,renameat,renameat2", "unlink,unlinkat"}) {
    bool finished = false;
    for (int n = 1; n <= 80 && !finished; ++n) {
      SCOPED_TRACE(calls + " " + std::to_string(n));
      SeedOldSlot();
      const std::string trace = (game / "strace.txt").string();
      // Leaks cannot be looked for under a tracer.
      const int status =
          Run("ASAN_OPTIONS=detect_leaks=0 strace -f -o " + trace + " -e trace=" + calls +
                  " -e inject=" + calls + ":signal=KILL:when=" + std::to_string(n) + " " +
                  KVR_HEADLESS_PATH + " --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() +
                  " saving.spt",
              /*prefixed=*/true);
      const bool killed = Read(trace).find("+++ killed by SIGKILL +++") != std::string::npos;
      fs::remove(trace);
      if (!killed) {
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(SlotState(), Slot::kNew);
        EXPECT_TRUE(Leftovers().empty());
        finished = true;
        continue;
      }
      const bool committed = fs::exists(game / "Thumbs/slot03.commit");
      const Slot cut = SlotState();
      EXPECT_TRUE(cut != Slot::kMixed || committed);
      ASSERT_EQ(Run("--timeout-ms 60000 " + game.string() + " idle.spt"), 0) << log;
      EXPECT_EQ(SlotState(), committed ? Slot::kNew : cut == Slot::kNew ? Slot::kNew : Slot::kOld);
      EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
    }
    EXPECT_TRUE(finished) << calls;
  }
}

// The disk fills in the middle of a save: the save function's data file cannot be stored (the
// player answers its box with "go on"), or the picture cannot. The slot keeps its last save
// whole, the failure names the file and why, and nothing of the save is left. The file size
// limit stands for a full disk everywhere; a real one is made where a user namespace may mount
// a small tmpfs.
TEST_F(SlotSaveRunTest, AFullDiskLeavesTheSlotAsItWas) {
  const struct {
    const char* what;
    int records;         // of the data file, 8 bytes each (the picture has 14,454)
    int limit;           // bytes a file may hold
    const char* failed;  // the file
  } cases[] = {{"data", 3000, 20000, "slot03.dat"}, {"picture", 1, 10000, "spd03.sav"}};
  // A write past the limit then fails with "File too large" instead of ending the process.
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeGame(c.records);
    SeedOldSlot();
    const int status =
        Run("prlimit --fsize=" + std::to_string(c.limit) + " -- " + KVR_HEADLESS_PATH +
                " --continue --box yes --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() +
                " saving.spt",
            /*prefixed=*/true);
    EXPECT_EQ(status, 0) << log;
    ExpectTheSlotKept(c.failed, "File too large");
  }
  ASSERT_EQ(sigaction(SIGXFSZ, &saved, nullptr), 0);
}

// The same on a disk that is really full: a small tmpfs with 8 KiB left, where the data file
// fits and the picture does not. A user namespace mounts it, where the system allows one.
TEST_F(SlotSaveRunTest, ARealFullDiskLeavesTheSlotAsItWas) {
  const fs::path disk = game.string() + "-disk";
  fs::create_directories(disk);
  if (std::system(
          ("unshare -rm mount -t tmpfs -o size=64k tmpfs " + disk.string() + " > /dev/null 2>&1")
              .c_str()) != 0) {
    fs::remove(disk);
    GTEST_SKIP() << "no user namespace may mount a tmpfs here";
  }
  MakeGame();
  SeedOldSlot();
  // Inside the namespace: the game is copied onto the tmpfs, the tmpfs filled, the save made,
  // and the game copied back with what the save left.
  const std::string script =
      "set -u; mount -t tmpfs -o size=1m tmpfs \"$1\" && cp -a \"$2\"/. \"$1\"/ && "
      "{ cat /dev/zero > \"$1/filler\" 2>/dev/null; truncate -s -8K \"$1/filler\"; } && "
      "\"$3\" --timeout-ms 60000 --dialog \"ok:3|new\" \"$1\" saving.spt; status=$?; "
      "rm -f \"$1/filler\" \"$1/log.txt\" \"$1/out.txt\"; cp -a \"$1\"/. \"$2\"/; exit $status";
  const int status = Run("unshare -rm sh -c '" + script + "' sh " + disk.string() + " " +
                             game.string() + " " + KVR_HEADLESS_PATH,
                         /*prefixed=*/true);
  std::error_code ignored;
  fs::remove_all(disk, ignored);
  EXPECT_EQ(status, 0) << log;
  ExpectTheSlotKept("spd03.sav", "No space left on device");
}

}  // namespace
