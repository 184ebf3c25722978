#pragma once

// A game whose start-up file names a save and a load function, saved and loaded through the slot
// dialog of kvr-headless as a player does: what the tests of saves share.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/shell/StartupFile.h"
#include "tests/engine/shell/headless/HeadlessGame.h"
#include "tests/support/FolderSnapshot.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

// The typed data file of one Int record.
inline std::string IntRecord(uint8_t value) {
  return std::string("\0\0\0\0", 4) + static_cast<char>(value) + std::string("\0\0\0", 3);
}

class SlotSaveGame : public HeadlessGame {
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
    std::filesystem::create_directories(game / "Thumbs");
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".slot03") || name.find(".tmp") != std::string::npos ||
          name == "slot03.commit" || name == "slot03.staging") {
        names.push_back(std::filesystem::relative(entry.path(), game).string());
      }
    }
    return names;
  }

  // Everything in the game folder and in `outside` beside it (FolderSnapshot), but the runner's
  // own output and its error report after a fatal error.
  std::vector<std::string> Snapshot() {
    const auto runners = [](const std::string& name) {
      return name.ends_with("/out.txt") || name.ends_with("/log.txt") ||
             name.find("/Debug") != std::string::npos;
    };
    std::vector<std::string> entries = FolderSnapshot(game, runners);
    for (std::string& entry : FolderSnapshot(Outside())) entries.push_back(std::move(entry));
    return entries;
  }
  // A folder beside the game's, which no save of the game may touch.
  std::filesystem::path Outside() const { return game.string() + "-outside"; }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Outside(), ignored);
    HeadlessGame::TearDown();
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

  // A commit or journal of slot 4 that is refused as it stands: the start, a save and a load of
  // the slot ("loading.spt" opens the load dialog) each say `refused` and that the slot is kept
  // until the file is removed, the load function does not run, and nothing changes.
  void ExpectEveryRunRefusesTheSlot(const std::string& refused) {
    const std::vector<std::string> before = Snapshot();
    const std::string runs[] = {game.string() + " idle.spt",
                                "--dialog 'ok:3|new' " + game.string() + " saving.spt",
                                "--dialog ok:3 " + game.string() + " loading.spt"};
    for (const std::string& run : runs) {
      SCOPED_TRACE(run);
      ASSERT_EQ(Run("--timeout-ms 60000 --dump-globals " + run), 0) << log;
      EXPECT_NE(log.find(refused), std::string::npos) << log;
      EXPECT_NE(log.find("neither saved nor loaded until that file is removed"), std::string::npos)
          << log;
      EXPECT_EQ(output.find("cells[0]=3"), std::string::npos) << output;
      EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_NE(log.find("slot 4 was not loaded"), std::string::npos) << log;
  }

  // A save of slot 4 ("saving.spt"): it lands, all new, and nothing of it is left.
  void ExpectASaveLands() {
    ASSERT_EQ(Run("--timeout-ms 60000 --dialog 'ok:3|new' " + game.string() + " saving.spt"), 0)
        << log;
    EXPECT_EQ(SlotState(), Slot::kNew);
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  }
};
