// Saving and loading a slot through kvr-headless as a player does: the slot dialog answered from
// the command line runs the game's save and load functions named in the start-up file, and the
// slot's files land as one commit, whatever kills the process or fills the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/shell/SlotFiles.h"
#include "engine/shell/StartupConfig.h"
#include "engine/shell/StartupFile.h"
#include "tests/engine/shell/headless/HeadlessGame.h"
#include "tests/engine/shell/headless/SlotSaveGame.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/FolderSnapshot.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace {

namespace fs = std::filesystem;

class SlotSaveRunTest : public SlotSaveGame {};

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

// FIFOs where the slot's picture, its comment and the game's data file of the slot should be, and
// a huge comment in the next slot: the slot dialog shows the slots and the load function runs
// without waiting on any of them or reading the huge one, each named on standard error; a save of
// the slot is refused, naming the file its function cannot write and why, and every FIFO stays as
// it was.
TEST_F(SlotSaveRunTest, ASpecialOrHugeFileInASlotsPlaceIsNeitherWaitedOnNorRead) {
  MakeGame();
  Assemble("loading.spt", "System.OpenSystemDialog(6)\nreturn 0\n");
  fs::create_directories(game / "Thumbs");
  const fs::path fifos[] = {game / "Thumbs/spd03.sav", game / "Thumbs/std03.sav",
                            game / "slot03.dat"};
  for (const fs::path& fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // And a comment of 8 GiB, sparse, in the next slot of the page.
  std::ofstream(game / "Thumbs/std04.sav").close();
  fs::resize_file(game / "Thumbs/std04.sav", uintmax_t{8} << 30);
  ASSERT_EQ(
      Run("--timeout-ms 60000 --dump-globals --dialog ok:3 " + game.string() + " loading.spt"), 0)
      << log;
  EXPECT_NE(output.find("cells[0]=3"), std::string::npos) << output;
  for (const fs::path& fifo : fifos) {
    EXPECT_NE(log.find(fifo.string() + " is a FIFO, no regular file"), std::string::npos) << log;
  }
  EXPECT_NE(log.find("std04.sav: 8589934592 bytes, more than a slot's comment holds"),
            std::string::npos)
      << log;
  // The save function's file cannot be written: the runtime error ends the game, saying why.
  ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt"), 255)
      << log;
  EXPECT_NE(log.find("slot03.dat ]の書き込みに失敗しました (a special file, no regular one)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("slot 4 was not saved"), std::string::npos) << log;
  for (const fs::path& fifo : fifos) EXPECT_TRUE(fs::is_fifo(fifo)) << fifo;
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
}

// strace kills the runner as it enters its Nth rename (then, in a second round, its Nth
// removal), for every N until a save runs to its end. Right after the kill each of the slot's
// files is old or new, and a slot with both has its commit on disk; once the runner has started
// again the slot is all old or all new (all new when the commit had landed), nothing of the save
// is left, and what the start tells of it is true: a save is told dropped only when the slot
// keeps its old files, and finished only when its commit had landed.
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
      // What the start says it found and did is what happened.
      const bool dropped = log.find("before its commit was dropped") != std::string::npos;
      EXPECT_EQ(log.find("after its commit was finished") != std::string::npos, committed) << log;
      EXPECT_TRUE(!dropped || cut == Slot::kOld) << log;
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

// A list that the save function cannot store on a full disk: the engine ends with the list's
// error, standard error names the file and why, and the slot keeps its last save, with nothing
// of the save left behind.
TEST_F(SlotSaveRunTest, AListThatCannotBeStoredInASaveSaysWhy) {
  MakeGame();
  Assemble("save.spt", R"(stringlist l
int slot, n
slot = int(System.GetSaveSlot())
while (n < 2000) {
  ListString.AddListString(l, "a line of the list that fills the disk")
  n += 1
}
ListString.SaveList(l, "list%02d.txt", slot)
)");
  SeedOldSlot();
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
  const int status =
      Run("prlimit --fsize=20000 -- " + std::string(KVR_HEADLESS_PATH) +
              " --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt",
          /*prefixed=*/true);
  ASSERT_EQ(sigaction(SIGXFSZ, &saved, nullptr), 0);
  EXPECT_EQ(status, 255) << log;
  EXPECT_NE(log.find("list03.txt: cannot be written: File too large"), std::string::npos) << log;
  EXPECT_NE(log.find("slot 4 was not saved"), std::string::npos) << log;
  EXPECT_EQ(SlotState(), Slot::kOld);
  EXPECT_FALSE(fs::exists(game / "list03.txt"));
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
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

namespace {

// strace's "<name>(<arguments>) = <result>" lines of the traced run, unfinished calls joined
// with their ends, in the order they ended.
std::vector<std::string> TracedCalls(const std::string& trace) {
  std::vector<std::string> calls;
  std::map<std::string, std::string> unfinished;  // by thread
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    // strace pads the thread column.
    std::string call = line.substr(line.find_first_not_of(' ', space));
    if (const size_t cut = call.find(" <unfinished ...>"); cut != std::string::npos) {
      unfinished[thread] = call.substr(0, cut);
      continue;
    }
    if (call.starts_with("<... ")) {
      const size_t resumed = call.find(" resumed>");
      if (resumed == std::string::npos) continue;
      call = unfinished[thread] + call.substr(resumed + 9);
    }
    calls.push_back(call);
  }
  return calls;
}

// The folders that `fsync` made durable from call `from` to call `to` (exclusive), found through
// the folders opened with O_DIRECTORY, by path or by a name in a folder open before, and the
// descriptors copied from those (a folder is opened once and handed out as copies).
std::vector<std::string> SyncedFolders(const std::vector<std::string>& calls, size_t from,
                                       size_t to) {
  std::map<std::string, std::string> open;  // fd -> folder
  std::vector<std::string> synced;
  for (size_t i = 0; i < to && i < calls.size(); ++i) {
    const std::string& call = calls[i];
    const size_t equals = call.rfind(" = ");
    if (equals == std::string::npos) continue;
    const std::string result = call.substr(equals + 3, call.find(' ', equals + 3) - equals - 3);
    if (call.starts_with("openat(") && call.find("O_DIRECTORY") != std::string::npos) {
      // A name relative to a folder already open (as the commit walks its folders) is joined
      // to that folder's path.
      const std::string at = call.substr(7, call.find(',') - 7);
      const size_t quote = call.find('"');
      const std::string name = call.substr(quote + 1, call.find('"', quote + 1) - quote - 1);
      const std::string base = open.contains(at) ? open[at] : std::string();
      open[result] = name.starts_with('/') ? name : name == "." ? base : base + "/" + name;
    } else if (call.starts_with("fcntl(") && call.find("F_DUPFD") != std::string::npos) {
      const std::string from = call.substr(6, call.find(',') - 6);
      if (open.contains(from)) open[result] = open[from];
    } else if (call.starts_with("fsync(") && i >= from && result == "0") {
      const std::string fd = call.substr(6, call.find(')') - 6);
      if (open.contains(fd)) synced.push_back(open[fd]);
    }
  }
  return synced;
}

// The index of the last call before `before` that starts with one of the names and holds the
// text; calls.size() when there is none.
size_t LastCall(const std::vector<std::string>& calls, size_t before,
                const std::vector<std::string>& names, const std::string& text) {
  for (size_t i = std::min(before, calls.size()); i-- > 0;) {
    for (const std::string& name : names) {
      if (calls[i].starts_with(name + "(") && calls[i].find(text) != std::string::npos) return i;
    }
  }
  return calls.size();
}

}  // namespace

// A power cut keeps what was synced: the folders of the staged files are synced after the last
// of them was staged and before the manifest lands, and the destinations' folders after the last
// rename into place and before the manifest is removed.
TEST_F(SlotSaveRunTest, TheCommitSyncsEachFolderBeforeTheStepThatReliesOnIt) {
  if (std::system("strace -f -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace processes here";
  }
  MakeGame();
  SeedOldSlot();
  const std::string trace = (game / "strace.txt").string();
  ASSERT_EQ(Run("ASAN_OPTIONS=detect_leaks=0 strace -f -o " + trace +
                    " -e trace=openat,fcntl,fsync,rename,renameat,renameat2,unlink,unlinkat " +
                    KVR_HEADLESS_PATH + " --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() +
                    " saving.spt",
                /*prefixed=*/true),
            0)
      << log;
  EXPECT_EQ(SlotState(), Slot::kNew);
  const std::vector<std::string> calls = TracedCalls(Read(trace));
  fs::remove(trace);
  const std::vector<std::string> renames = {"rename", "renameat", "renameat2"};
  const size_t landed = LastCall(calls, calls.size(), renames, "slot03.commit\"");
  ASSERT_LT(landed, calls.size());
  const size_t staged = LastCall(calls, landed, renames, ".slot03\"");
  ASSERT_LT(staged, landed);
  const size_t removed = LastCall(calls, calls.size(), {"unlink", "unlinkat"}, "slot03.commit\"");
  ASSERT_LT(landed, removed);
  const size_t placed = LastCall(calls, removed, renames, ".slot03\", ");
  ASSERT_LT(landed, placed);
  for (const fs::path& folder : {game, game / "Thumbs"}) {
    SCOPED_TRACE(folder.string());
    const std::vector<std::string> before = SyncedFolders(calls, staged, landed);
    EXPECT_NE(std::find(before.begin(), before.end(), folder.string()), before.end());
    const std::vector<std::string> after = SyncedFolders(calls, placed, removed);
    EXPECT_NE(std::find(after.begin(), after.end(), folder.string()), after.end());
  }
}

// Commits and journals in the slot folder, shipped with the game, that name anything but a file a
// save of their slot can have, or that are no files of ours (a folder, a FIFO, a huge file): the
// start refuses each, saying which and why, leaves it where it is, and changes nothing; a save of
// such a slot is refused while it stays, and changes nothing either. None hangs the start.
TEST_F(SlotSaveRunTest, AHostileCommitOrJournalIsRefusedAndNothingOutsideTheSlotChanges) {
  using cutsave::RemoveLine;
  using cutsave::ReplaceLine;
  MakeGame();
  using cutsave::Stand;
  const std::string outside = Outside().filename().string();
  const std::string climb = cutsave::Climb(60);
  const cutsave::Hostile cases[] = {
      {"above the game", Stand::kManifest, RemoveLine("files", "../" + outside + "/victim.txt"),
       "a \"..\" part"},
      {"absolute", Stand::kManifest, RemoveLine("files", (Outside() / "victim.txt").string()),
       "an absolute path"},
      {"climbing", Stand::kManifest, RemoveLine("slots", climb + "victim.txt"), "a \"..\" part"},
      {"through a link", Stand::kManifest, RemoveLine("slots", "link/victim.txt"),
       "a symbolic link on the way"},
      {"NUL", Stand::kManifest, RemoveLine("files", std::string("kvr.agi\0.x", 10)), "NUL byte"},
      {"start-up file", Stand::kManifest, RemoveLine("files", "kvr.agi"),
       "one of the game's own files"},
      {"global data", Stand::kManifest, ReplaceLine("files", "GLOBAL.DAT", "evil"),
       "one of the game's own files"},
      {"another slot", Stand::kManifest, RemoveLine("slots", "spd01.sav"),
       "a file of another slot"},
      {"another slot's staged file", Stand::kManifest, RemoveLine("slots", "spd01.sav.slot01"),
       "a file of another slot"},
      {"another slot's staged data", Stand::kManifest,
       ReplaceLine("files", "slot01.dat.slot01", "evil"), "a file of another slot"},
      {"a journal", Stand::kManifest, RemoveLine("slots", "slot01.staging"),
       "a manifest or journal of the slots' saves"},
      {"the slot folder", Stand::kManifest, RemoveLine("slots", "."), "an empty or \".\" part"},
      {"a folder", Stand::kManifest, RemoveLine("files", "Thumbs"), "a folder"},
      {"a long line", Stand::kManifest, RemoveLine("files", std::string(900000, 'x')), "bytes"},
      {"manifest a folder", Stand::kManifestFolder, "", "a folder, no regular file"},
      {"manifest a FIFO", Stand::kManifestFifo, "", "a FIFO, no regular file"},
      {"manifest huge", Stand::kManifestHuge, "", "more than such a file of ours holds"},
      {"journal above the game", Stand::kJournal, "files ../" + outside + "/victim.txt\n",
       "a \"..\" part"},
      {"journal through a link", Stand::kJournal, "slots link/victim.txt\n",
       "a symbolic link on the way"},
      {"journal a FIFO", Stand::kJournalFifo, "", "a FIFO, no regular file"},
  };
  // Each case in a slot of its own, all put in order by one start.
  SeedOldSlot();
  fs::create_directories(Outside());
  std::ofstream(Outside() / "victim.txt") << "victim";
  std::ofstream(game / "Thumbs/spd01.sav") << "another slot's picture";
  // What a save of slot 2 cut in its commit staged: the only copy of its new files.
  std::ofstream(game / "Thumbs/spd01.sav.slot01") << "another slot's new picture";
  std::ofstream(game / "slot01.dat.slot01") << "another slot's new data";
  std::ofstream(game / "slot01.dat.slot01.slot09") << "evil";
  fs::create_directory_symlink(Outside(), game / "Thumbs/link");
  const auto tag = [](size_t slot) { return SlotFiles::GroupTag(static_cast<int32_t>(slot)); };
  for (size_t slot = 0; slot < std::size(cases); ++slot) {
    std::ofstream(Outside() / ("victim.txt." + tag(slot))) << "staged victim";
    ASSERT_TRUE(
        cutsave::Put(game / "Thumbs", tag(slot), cases[slot].stand, cases[slot].text, Outside()))
        << cases[slot].what;
  }
  // What the start says of the slot: its line, or nothing.
  const auto told = [&](size_t slot) {
    const bool ofJournal = cutsave::OfJournal(cases[slot].stand);
    const std::string line =
        "save slot " + std::to_string(slot + 1) + " cannot be put in order: " +
        (game / "Thumbs" / (tag(slot) + (ofJournal ? ".staging" : ".commit"))).string() + ": ";
    const size_t at = log.find(line);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  const std::vector<std::string> before = Snapshot();
  ASSERT_EQ(Run("--timeout-ms 60000 " + game.string() + " idle.spt"), 0) << log;
  for (size_t slot = 0; slot < std::size(cases); ++slot) {
    SCOPED_TRACE(cases[slot].what);
    EXPECT_NE(told(slot).find(cases[slot].why), std::string::npos) << log;
  }
  EXPECT_EQ(Snapshot(), before);
  // A save of such a slot is refused, and changes nothing either.
  for (const size_t slot : {0u, 3u, 15u, 19u}) {
    SCOPED_TRACE(cases[slot].what);
    ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:" + std::to_string(slot) + "|new' " +
                  game.string() + " saving.spt"),
              0)
        << log;
    EXPECT_NE(told(slot).find(cases[slot].why), std::string::npos) << log;
    EXPECT_NE(log.find("slot " + std::to_string(slot + 1) + " was not saved"), std::string::npos)
        << log;
    EXPECT_EQ(Snapshot(), before);
  }
}

// A commit an earlier version of the engine left (its steps named any path) is not carried out:
// the start, a save and a load of the slot each refuse it, naming it and saying that the slot is
// kept until it is removed, and nothing changes. Once the player has removed it, the slot saves
// as any other, all new, and nothing of the earlier save is left.
TEST_F(SlotSaveRunTest, AnEarlierVersionsCommitKeepsItsSlotUntilItIsRemoved) {
  MakeGame();
  Assemble("loading.spt", "System.OpenSystemDialog(6)\nreturn 0\n");
  SeedOldSlot();
  const fs::path commit = game / "Thumbs/slot03.commit";
  cutsave::Write(commit,
                 "kvr replacement group 1\nreplace ../slot03.dat\nreplace spd03.sav\n"
                 "remove ../victim.txt\nend\n");
  cutsave::Write(game / "slot03.dat.slot03", IntRecord(9));
  cutsave::Write(game / "Thumbs/spd03.sav.slot03", "BM earlier");
  cutsave::Write(game / "victim.txt", "victim");
  ExpectEveryRunRefusesTheSlot("save slot 4 cannot be put in order: " + commit.string() +
                               ": a commit of an earlier version of kvr");
  fs::remove(commit);
  ExpectASaveLands();
  EXPECT_EQ(Read(game / "victim.txt"), "victim");
}

// The game's statements cannot write, make or remove a manifest or journal of the slots' saves,
// however they spell its name: the name is refused as one outside the player's files, the
// engine ends saying why, and the file is as it was (here a manifest that the start refuses and
// leaves where it is, and names that are not there).
TEST_F(SlotSaveRunTest, TheGamesStatementsCannotWriteOrRemoveACommitOrJournal) {
  MakeGame();
  fs::create_directories(game / "Thumbs");
  std::ofstream(game / "evil.txt")
      << cutsave::Manifest(game / "Thumbs", cutsave::RemoveLine("files", "kvr.agi"), "slot03");
  std::ofstream(game / "Thumbs/slot03.commit") << cutsave::Manifest(
      game / "Thumbs", cutsave::RemoveLine("files", "../victim.txt"), "slot03");
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"copy", R"(File.CopyFileTo("evil.txt", "Thumbs\\slot03.commit"))"},
      {"copy through a dot", R"(File.CopyFileTo("evil.txt", "Thumbs\\.\\slot05.commit"))"},
      {"copy with a trailing separator",
       R"(File.CopyFileTo("evil.txt", "Thumbs\\slot05.staging\\"))"},
      {"write in another case",
       "file f\n"
       R"(File.OpenForWrite(f, "thumbs\\SLOT03.COMMIT"))"
       "\nFile.CloseFile(f)"},
      {"remove", R"(File.RemoveFile("Thumbs\\slot03.commit"))"},
      {"make a folder", R"(String.MakeFolder("Thumbs\\slot05.commit"))"},
      {"save a list",
       "stringlist l\nListString.AddListString(l, \"x\")\n"
       R"(ListString.SaveList(l, "Thumbs/slot05.staging"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Assemble("evil.spt", c.script + "\nreturn 0\n");
    const std::vector<std::string> before = Snapshot();
    EXPECT_EQ(Run("--timeout-ms 60000 " + game.string() + " evil.spt"), 255) << log;
    EXPECT_NE(log.find("names a manifest or journal of the slots' saves"), std::string::npos)
        << log;
    EXPECT_EQ(Snapshot(), before);
  }
}

// A folder under a name that a save stages its file with ("slot03.dat.slot03") would make every
// save of that slot fail: the game's statements cannot make one, and the slot saves as before.
TEST_F(SlotSaveRunTest, TheGamesStatementsCannotMakeAFolderWhereASaveStages) {
  MakeGame();
  SeedOldSlot();
  for (const char* name : {"slot03.dat.slot03", "Slot03.Dat.SLOT03"}) {
    SCOPED_TRACE(name);
    Assemble("folder.spt", std::string("String.MakeFolder(\"") + name + "\")\nreturn 0\n");
    ASSERT_EQ(Run("--timeout-ms 60000 " + game.string() + " folder.spt"), 0) << log;
    EXPECT_NE(log.find("refused: the saves stage their files under names ending in"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(game / "slot03.dat.slot03"));
  }
  ExpectASaveLands();
}

// A slot folder that cannot be written (here immutable, as "chattr +i" makes it): the save's
// journal, made there before any of its files, cannot be made. The box and standard error name
// that file and its folder, not the data file the save function was writing when it failed, and
// the slot keeps its last save.
TEST_F(SlotSaveRunTest, ASlotFolderThatCannotBeWrittenIsNamedAsTheFault) {
  MakeGame();
  SeedOldSlot();
  const std::string thumbs = (game / "Thumbs").string();
  if (std::system(("chattr +i " + thumbs + " 2> /dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr cannot make a folder immutable here";
  }
  struct Mutable {
    std::string folder;
    ~Mutable() { (void)std::system(("chattr -i " + folder).c_str()); }
  } undo{thumbs};
  EXPECT_EQ(Run("--continue --box yes --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() +
                " saving.spt"),
            0)
      << log;
  ExpectTheSlotKept("Thumbs/slot03.staging",
                    "Operation not permitted (the save's journal, which is made before any of its "
                    "files, cannot be made in " +
                        thumbs + ")");
  EXPECT_EQ(log.find("slot03.dat ]"), std::string::npos) << log;
}

// The save function removes a file. A folder of that name is no file to remove: it stays and
// the save lands. A removal that fails after the commit landed (the disk refuses it) is told as
// a commit not carried out to its end; a load then refuses the slot while it cannot be finished,
// and the next save of the slot finishes it and lands, all new, as a load then shows.
TEST_F(SlotSaveRunTest, ASaveWhoseRemovalFailsEndsAllOldOrAllNew) {
  MakeGame();
  Assemble("save.spt", R"(file f
int slot
slot = int(System.GetSaveSlot())
if (!bool(File.OpenForWrite(f, "slot%02d.dat", slot))) { return }
File.WriteData(f, total, 1)
File.CloseFile(f)
File.RemoveFile("extra03.dat")
word = "saved"
)");
  Assemble("loading.spt", "System.OpenSystemDialog(6)\nreturn 0\n");
  SeedOldSlot();
  fs::create_directory(game / "extra03.dat");
  ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt"), 0)
      << log;
  EXPECT_NE(log.find("extra03.dat: is a folder"), std::string::npos) << log;
  EXPECT_EQ(SlotState(), Slot::kNew);
  EXPECT_TRUE(fs::is_directory(game / "extra03.dat"));
  EXPECT_TRUE(Leftovers().empty());
  fs::remove(game / "extra03.dat");
  if (std::system("strace -f -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace processes here";
  }
  SeedOldSlot();
  std::ofstream(game / "extra03.dat") << "extra";
  // Every removal in the game folder fails, as on a disk that refuses it (the commit removes the
  // file by its name in the folder's descriptor, which is what strace matches).
  const std::string refuse = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P " +
                             game.string() +
                             " -e trace=unlink,unlinkat -e inject=unlink,unlinkat:error=EIO " +
                             KVR_HEADLESS_PATH + " --timeout-ms 60000 --dump-globals ";
  ASSERT_EQ(Run(refuse + "--dialog 'ok:3|new' " + game.string() + " saving.spt", true), 0) << log;
  EXPECT_NE(log.find("extra03.dat ]の書き込みに失敗しました (Input/output error)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("slot 4: the save was committed but not carried out to its end"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("it keeps its last save"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(game / "Thumbs/slot03.commit"));
  ASSERT_EQ(Run(refuse + "--dialog ok:3 " + game.string() + " loading.spt", true), 0) << log;
  EXPECT_NE(log.find("slot 4 was not loaded"), std::string::npos) << log;
  EXPECT_EQ(output.find("cells[0]=3"), std::string::npos) << output;
  ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt"), 0)
      << log;
  EXPECT_NE(log.find("save slot 4: a save cut short after its commit was finished"),
            std::string::npos)
      << log;
  EXPECT_EQ(SlotState(), Slot::kNew);
  EXPECT_FALSE(fs::exists(game / "extra03.dat"));
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  ASSERT_EQ(
      Run("--timeout-ms 60000 --dump-globals --dialog ok:3 " + game.string() + " loading.spt"), 0)
      << log;
  EXPECT_NE(output.find("cells[0]=3"), std::string::npos) << output;
  EXPECT_NE(output.find("total[0]=7"), std::string::npos) << output;
}

// A save killed once its commit had landed, before any of its files was put in place, left its
// commit files; they are kept aside, and the next start finishes the save. Put back after a later
// save of the slot, they are refused, naming the commit and why, and the slot keeps the later
// save; copied into another copy of the game, they are refused there too, and change nothing.
TEST_F(SlotSaveRunTest, ASealedCommitOfAnEarlierSavePutBackIsRefusedThereAndInAnotherGame) {
  if (std::system("strace -f -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace processes here";
  }
  MakeGame();
  Assemble("saving8.spt", "total = 8\nSystem.OpenSystemDialog(5)\nreturn 0\n");
  const fs::path stash = Outside() / "stash";
  const fs::path other = Outside() / "other";
  // The commit files of the cut save, by their paths in the game folder.
  const std::vector<std::string> commitFiles = {"Thumbs/slot03.commit", "Thumbs/slot03.staging",
                                                "slot03.dat.slot03", "Thumbs/spd03.sav.slot03",
                                                "Thumbs/std03.sav.slot03"};
  const auto allThere = [&] {
    return std::all_of(commitFiles.begin(), commitFiles.end(),
                       [&](const std::string& name) { return fs::exists(game / name); });
  };
  bool cut = false;
  for (int n = 1; n <= 40 && !cut; ++n) {
    SeedOldSlot();
    const int status =
        Run("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e "
            "trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:"
            "signal=KILL:when=" +
                std::to_string(n) + " " + KVR_HEADLESS_PATH +
                " --timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt",
            /*prefixed=*/true);
    cut = allThere();
    ASSERT_TRUE(cut || status != 0) << "the save ran to its end before a cut after its commit";
    if (!cut) {
      ASSERT_EQ(Run("--timeout-ms 60000 " + game.string() + " idle.spt"), 0) << log;
    }
  }
  ASSERT_TRUE(cut);
  fs::create_directories(stash / "Thumbs");
  fs::create_directories(other);
  fs::copy(game, other, fs::copy_options::recursive);
  for (const std::string& name : commitFiles) {
    fs::copy_file(game / name, stash / name);
    fs::remove(other / name);
  }
  ASSERT_TRUE(kvr::tools::HostFiles::WriteText((other / "slot03.dat").string(), IntRecord(5)));
  ASSERT_EQ(Run("--timeout-ms 60000 " + game.string() + " idle.spt"), 0) << log;
  EXPECT_NE(log.find("after its commit was finished"), std::string::npos) << log;
  EXPECT_EQ(SlotState(), Slot::kNew);
  ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:3|later' " + game.string() + " saving8.spt"), 0)
      << log;
  EXPECT_EQ(Read(game / "slot03.dat"), IntRecord(8));
  const auto runners = [](const std::string& name) {
    return name.ends_with("/out.txt") || name.ends_with("/log.txt");
  };
  for (const fs::path& folder : {game, other}) {
    SCOPED_TRACE(folder.string());
    for (const std::string& name : commitFiles) {
      fs::copy_file(stash / name, folder / name, fs::copy_options::overwrite_existing);
    }
    const std::vector<std::string> before = FolderSnapshot(folder, runners);
    ASSERT_EQ(Run("--timeout-ms 60000 " + folder.string() + " idle.spt"), 0) << log;
    EXPECT_NE(log.find("save slot 4 cannot be put in order: " +
                       (folder / "Thumbs/slot03.staging").string() + ": line 2"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("carried out or dropped already"), std::string::npos) << log;
    EXPECT_EQ(FolderSnapshot(folder, runners), before);
  }
  EXPECT_EQ(Read(game / "slot03.dat"), IntRecord(8));
  EXPECT_EQ(Read(game / "Thumbs/std03.sav"), "later\r\n");
  EXPECT_EQ(Read(other / "slot03.dat"), IntRecord(5));
}

namespace {

// The file of the key that seals the saves' commits, wherever the engine keeps it below the
// config folder; empty when there is none.
fs::path CommitKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::error_code error;
  if (config == nullptr) return {};
  for (const auto& entry : fs::recursive_directory_iterator(config, error)) {
    if (entry.path().filename() == "commit.key") return entry.path();
  }
  return {};
}

// A game path's text in a script's string: "\" doubled.
std::string ScriptText(std::string name) {
  for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 2)) {
    name.insert(at, "\\");
  }
  return name;
}

}  // namespace

// Links in the game folder to the key that seals the saves' commits, of every shape: to the file,
// to its folder, to the config folder above it, a link to such a link, and a second name of the
// file (a hard link). No file statement reads, replaces or removes the key or the list beside it
// through any of them: each is refused, saying so, and the game goes on; the key is as it was,
// and a save still lands.
TEST_F(SlotSaveRunTest, NoFileStatementReachesTheCommitKeyThroughALink) {
  MakeGame();
  SeedOldSlot();
  ExpectASaveLands();  // which makes the key
  const fs::path key = CommitKeyFile();
  ASSERT_FALSE(key.empty());
  const std::string bytes = Read(key);
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  fs::create_symlink(key, game / "keylink.dat");
  fs::create_directory_symlink(key.parent_path(), game / "keyfolder");
  fs::create_directory_symlink(config, game / "config");
  fs::create_symlink(game / "keylink.dat", game / "chain.dat");
  std::error_code error;
  fs::create_hard_link(key, game / "keyhard.dat", error);
  std::string inConfig = fs::relative(key, config).string();
  std::replace(inConfig.begin(), inConfig.end(), '/', '\\');
  std::vector<std::string> names = {"keylink.dat", "keyfolder\\commit.key", "config\\" + inConfig,
                                    "chain.dat"};
  if (!error) names.push_back("keyhard.dat");
  std::ofstream(game / "evil.dat") << "evil, 32 bytes of a key to come";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = ScriptText(name);
    Assemble("steal.spt",
             "file f\n"
             "File.CopyFileTo(\"" +
                 text +
                 "\", \"copy.dat\")\n"
                 "if (bool(File.OpenForRead(f, \"" +
                 text +
                 "\"))) { cells[0][0] = 1 }\n"
                 "File.CopyFileTo(\"keyfolder\\\\generations\", \"copy2.dat\")\n"
                 "File.CopyFileTo(\"evil.dat\", \"keyfolder\\\\commit.key\")\n"
                 "File.RemoveFile(\"keyfolder\\\\commit.key\")\n"
                 "return 0\n");
    ASSERT_EQ(Run("--timeout-ms 60000 --dump-globals " + game.string() + " steal.spt"), 0) << log;
    EXPECT_FALSE(fs::exists(game / "copy.dat"));
    EXPECT_FALSE(fs::exists(game / "copy2.dat"));
    EXPECT_NE(output.find("cells[0]=0"), std::string::npos) << output;
    EXPECT_NE(log.find("is the key that seals the saves' commits or a file beside it"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("no file is made there"), std::string::npos) << log;
    EXPECT_NE(log.find("nothing is removed there"), std::string::npos) << log;
    EXPECT_EQ(Read(key), bytes);
  }
  SeedOldSlot();
  ExpectASaveLands();
}

// A save cut short after its commit by the version of the engine before this one, which sealed
// its commit files for the slot alone: the start, a save and a load of the slot refuse its journal
// as an earlier version's, naming it, and leave it, the commit and every file they name as they
// are; the slot keeps its last save. Once the player has removed them, the slot saves as any
// other.
TEST_F(SlotSaveRunTest, ACommitSealedByTheVersionBeforeKeepsItsSlotUntilItIsRemoved) {
  MakeGame();
  Assemble("loading.spt", "System.OpenSystemDialog(6)\nreturn 0\n");
  SeedOldSlot();
  ExpectASaveLands();  // which makes the player's key
  const fs::path keyFile = CommitKeyFile();
  ASSERT_FALSE(keyFile.empty());
  const std::string key = Read(keyFile);
  const auto seal = [&](const std::string& text) {
    return os::HexOf(
        os::HmacSha256(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()), text));
  };
  SeedOldSlot();
  const cutsave::CutFile files[] = {{game / "slot03.dat", "files", "slot03.dat", IntRecord(9)},
                                    {game / "Thumbs/spd03.sav", "slots", "spd03.sav", "BM earlier"},
                                    {game / "Thumbs/std03.sav", "slots", "std03.sav", "earlier"}};
  std::string steps;
  std::string journal = "kvr replacement journal 3\n";
  for (const cutsave::CutFile& file : files) {
    cutsave::Write(file.path.string() + ".slot03", file.bytes);
    steps += cutsave::ReplaceLine(file.root, file.name, file.bytes);
    const std::string line = file.root + " " + file.name;
    journal += seal("journal slot03\n" + line) + " " + line + "\n";
  }
  const std::string text = "kvr replacement group 3\n" + steps;
  const fs::path commit = game / "Thumbs/slot03.commit";
  const fs::path staging = game / "Thumbs/slot03.staging";
  cutsave::Write(commit, text + "end " + seal("commit slot03\n" + text) + "\n");
  cutsave::Write(staging, journal);
  ExpectEveryRunRefusesTheSlot("save slot 4 cannot be put in order: " + staging.string() +
                               ": a journal of an earlier version of kvr");
  EXPECT_EQ(SlotState(), Slot::kOld);
  fs::remove(commit);
  fs::remove(staging);
  ExpectASaveLands();
}

// A start-up file whose user folder holds the folder of the key that seals the saves' commits
// (".config" in a documents folder that is the home folder): the start is refused, naming the
// user folder and why, before the game's first statement, and the key is as it was.
TEST_F(SlotSaveRunTest, AUserFolderThatHoldsTheCommitKeysFolderIsRefused) {
  MakeGame();
  SeedOldSlot();
  const fs::path home = Outside() / "home";
  fs::create_directories(home);
  const std::string environment = "env -u XDG_CONFIG_HOME HOME=" + home.string() +
                                  " XDG_DOCUMENTS_DIR=" + home.string() + " " + KVR_HEADLESS_PATH +
                                  " --timeout-ms 60000 ";
  // The key made by a save of this home's player.
  ASSERT_EQ(Run(environment + "--dialog 'ok:3|new' " + game.string() + " saving.spt", true), 0)
      << log;
  std::vector<fs::path> kept;
  for (const auto& entry : fs::recursive_directory_iterator(home / ".config")) {
    if (entry.is_regular_file()) kept.push_back(entry.path());
  }
  ASSERT_FALSE(kept.empty());
  std::vector<std::string> before;
  for (const fs::path& file : kept) before.push_back(Read(file));
  StartupFile startup;
  startup.scripts = {"", "", "", "save", "load"};
  startup.engineOptions.assign(6, false);
  startup.engineOptions[StartupConfig::kUserFolder] = true;
  startup.folders = {"", ".config"};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  // Reads each file there through the user-files folder (the home folder), and writes over it
  // through the user folder.
  std::string script = "stringlist l\nListString.AddListString(l, \"stolen\")\n";
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string below = fs::relative(kept[i], home / ".config").string();
    std::replace(below.begin(), below.end(), '/', '\\');
    script += "File.CopyFileTo(\"\\\\.config\\\\" + ScriptText(below) + "\", \"\\\\stolen" +
              std::to_string(i) + ".dat\")\n";
    script += "ListString.SaveList(l, \"\\\\" + ScriptText(below) + "\")\n";
  }
  Assemble("steal.spt", script + "return 0\n");
  EXPECT_NE(Run(environment + game.string() + " steal.spt", true), 0) << log;
  EXPECT_NE(log.find("the user folder \"" + (home / ".config").string() +
                     "\" and the folder of the key that seals the saves' commits"),
            std::string::npos)
      << log;
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(Read(kept[i]), before[i]) << kept[i];
    EXPECT_FALSE(fs::exists(home / ("stolen" + std::to_string(i) + ".dat")));
  }
}

// No random bytes to be had (getrandom fails, as on a system without entropy) and no key yet: no
// key can be made, so the save fails, saying why, and the slot keeps its last save; no key file
// is made, and nothing is sealed with a key anyone could know.
TEST_F(SlotSaveRunTest, ASaveWithoutRandomBytesForAKeyFailsAndSaysWhy) {
  if (std::system("strace -f -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace processes here";
  }
  MakeGame();
  SeedOldSlot();
  const fs::path config = Outside() / "config";
  fs::create_directories(config);
  ASSERT_EQ(Run("ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME=" + config.string() +
                    " strace -f -o /dev/null -e trace=getrandom -e inject=getrandom:error=ENOSYS " +
                    KVR_HEADLESS_PATH + " --continue --box yes --timeout-ms 60000 " +
                    "--dialog 'ok:3|new' " + game.string() + " saving.spt",
                /*prefixed=*/true),
            0)
      << log;
  EXPECT_EQ(SlotState(), Slot::kOld);
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  EXPECT_NE(log.find("no random bytes for a key: Function not implemented"), std::string::npos)
      << log;
  EXPECT_NE(log.find("slot 4 was not saved"), std::string::npos) << log;
  for (const auto& entry : fs::recursive_directory_iterator(config)) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}
