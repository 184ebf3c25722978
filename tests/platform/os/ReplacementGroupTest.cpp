// Files that replace others together: gathered under staged names, committed by a manifest,
// and put in order by Recover after a cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/CommitKey.h"
#include "platform/os/NettleSha256.h"
#include "platform/os/ReplacementFile.h"
#include "platform/os/ReplacementGroup.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnwritableFile.h"
#include "tests/support/Watchdog.h"

namespace {

namespace fs = std::filesystem;
using Recovery = os::ReplacementGroup::Recovery;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Every file under the folder, as paths relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// Where a group of a game in `root` may act: "Thumbs" and the game folder, which hold its
// destinations; "kvr.agi" and the files in "Thumbs" whose names start with "other" it may not
// touch.
os::ReplacementScope GameScope(const std::string& root) {
  os::ReplacementScope scope;
  scope.AddRoot("slots", root + "/Thumbs");
  scope.AddRoot("game", root);
  scope.SetRefusal([root](const std::string& folder, const os::ReplacementScope::FolderId&,
                          const std::string& name) -> std::string {
    if (folder == root && name == "kvr.agi") return "one of the game's own files";
    if (folder == root + "/Thumbs" && name.starts_with("other")) return "a file of another slot";
    return {};
  });
  return scope;
}

// A game folder "game" with its "Thumbs" in the place; the game folder's path.
std::string GameIn(const TempFolder& place) {
  const std::string root = place / "game";
  fs::create_directories(root + "/Thumbs");
  return root;
}

// A group whose manifest and journal live in "Thumbs", with two destinations: one beside them and
// one in the folder above.
class ReplacementGroupTest : public ::testing::Test {
 protected:
  ReplacementGroupTest() { fs::create_directory(thumbs_); }
  os::ReplacementGroup Group() const { return {thumbs_, "slot01", GameScope(root_.Path())}; }
  TempFolder root_;
  const std::string thumbs_ = root_ / "Thumbs";
  const std::string a_ = root_ / "Thumbs/a.sav";
  const std::string b_ = root_ / "b.dat";
};

// Until the commit every old file stays; after it, every new one is in place and nothing of the
// commit is left. A destination written twice keeps the second; a removal drops what was staged
// for the same file, and a later write undoes the removal.
TEST_F(ReplacementGroupTest, ACommitLandsEveryFileTogether) {
  enum class Op { kWriteA, kWriteA2, kWriteB, kRemoveA, kRemoveB };
  const struct {
    std::vector<Op> ops;
    std::string a;
    std::string b;
  } cases[] = {
      {{Op::kWriteA, Op::kWriteB}, "new a", "new b"},
      {{Op::kWriteA, Op::kWriteA2}, "second a", "old b"},
      {{Op::kRemoveB, Op::kWriteA}, "new a", "(none)"},
      {{Op::kWriteA, Op::kRemoveA}, "(none)", "old b"},
      {{Op::kRemoveA, Op::kWriteA2, Op::kWriteB}, "second a", "new b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + "/" + c.b);
    Write(a_, "old a");
    Write(b_, "old b");
    os::ReplacementGroup group(thumbs_, "slot01", GameScope(root_.Path()));
    for (const Op op : c.ops) {
      const bool staged = op == Op::kWriteA    ? group.Stage(a_, Bytes("new a"))
                          : op == Op::kWriteA2 ? group.Stage(a_, Bytes("second a"))
                          : op == Op::kWriteB  ? group.Stage(b_, Bytes("new b"))
                          : op == Op::kRemoveA ? group.StageRemoval(a_)
                                               : group.StageRemoval(b_);
      ASSERT_TRUE(staged);
    }
    EXPECT_EQ(Contents(a_), "old a");
    EXPECT_EQ(Contents(b_), "old b");
    EXPECT_TRUE(group.HasLeftovers());  // the journal
    ASSERT_TRUE(group.Commit());
    EXPECT_EQ(Contents(a_), c.a);
    EXPECT_EQ(Contents(b_), c.b);
    EXPECT_FALSE(group.HasLeftovers());
    std::vector<std::string> expected = {"Thumbs"};
    if (c.a != "(none)") expected.push_back("Thumbs/a.sav");
    if (c.b != "(none)") expected.push_back("b.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(root_.Path()), expected);
    (void)fs::remove(a_);
    (void)fs::remove(b_);
  }
}

// One file that cannot be stored fails the group: later files are refused, the commit changes
// nothing, and what was staged goes. A group given up without a commit leaves the same.
TEST_F(ReplacementGroupTest, AGroupThatFailsOrIsGivenUpChangesNothing) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    Write(a_, "old a");
    Write(b_, "old b");
    {
      os::ReplacementGroup group(thumbs_, "slot01", GameScope(root_.Path()));
      ASSERT_TRUE(group.Stage(a_, Bytes("new a")));
      if (fails) {
        const UnwritableAt full(b_);
        EXPECT_FALSE(group.Stage(b_, Bytes("new b")));
        EXPECT_TRUE(group.Failed());
        EXPECT_EQ(group.FailedPath(), b_);
        EXPECT_EQ(group.FailedError(), EISDIR);
        EXPECT_FALSE(group.Stage(root_ / "c.dat", Bytes("c")));
        EXPECT_FALSE(group.Commit());
        EXPECT_EQ(errno, EISDIR);
      }
    }
    EXPECT_EQ(Contents(a_), "old a");
    EXPECT_EQ(Contents(b_), "old b");
    EXPECT_EQ(Tree(root_.Path()), (std::vector<std::string>{"Thumbs", "Thumbs/a.sav", "b.dat"}));
  }
}

// The states a kill leaves at each step of a commit, and what Recover makes of them: a group
// whose manifest landed ends all new, whatever of its renames were done; one cut before ends all
// old; either way nothing of it is left, not even a temporary file of the process that died.
// The manifest names its files by their roots, so a game moved as a whole recovers too.
TEST_F(ReplacementGroupTest, RecoverFinishesACommittedGroupAndDropsOneCutBeforeItsCommit) {
  enum class Manifest { kNone, kWhole, kBeingWritten };
  const struct {
    Manifest manifest;
    int renamed;  // of the two files, before the cut
    bool journal;
    bool moved;
    Recovery recovery;
  } cases[] = {
      {Manifest::kNone, 0, false, false, Recovery::kNothing},
      {Manifest::kNone, 0, true, false, Recovery::kDropped},
      {Manifest::kBeingWritten, 0, true, false, Recovery::kDropped},
      {Manifest::kWhole, 0, true, false, Recovery::kFinished},
      {Manifest::kWhole, 1, true, false, Recovery::kFinished},
      {Manifest::kWhole, 2, true, false, Recovery::kFinished},
      {Manifest::kWhole, 2, false, false, Recovery::kFinished},
      {Manifest::kWhole, 1, true, true, Recovery::kFinished},
      // Cut as the journal was removed: the group had ended; nothing is staged any more.
      {Manifest::kNone, 2, true, false, Recovery::kCleared},
  };
  const std::string deadTemporary = ".tmp" + std::to_string(EndedProcess());
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.recovery) * 100 + c.renamed * 10 + c.journal);
    TempFolder place;
    const std::string root = place / "game";
    fs::create_directories(root + "/Thumbs");
    const std::string a = root + "/Thumbs/a.sav";
    const std::string b = root + "/b.dat";
    Write(a, c.renamed >= 1 ? "new a" : "old a");
    Write(b, c.renamed >= 2 ? "new b" : "old b");
    const bool cut = c.manifest != Manifest::kNone || c.renamed == 0;
    if (cut && (c.manifest != Manifest::kNone || c.journal)) {
      if (c.renamed < 1) Write(a + ".slot01", "new a");
      if (c.renamed < 2) Write(b + ".slot01", "new b");
      Write(b + deadTemporary, "half");
    }
    if (c.journal) {
      Write(root + "/Thumbs/slot01.staging",
            cutsave::Journal(root + "/Thumbs", "slots a.sav\ngame b.dat\n"));
    }
    const std::string manifest =
        cutsave::Manifest(root + "/Thumbs", cutsave::ReplaceLine("slots", "a.sav", "new a") +
                                                cutsave::ReplaceLine("game", "b.dat", "new b"));
    if (c.manifest == Manifest::kWhole) Write(root + "/Thumbs/slot01.commit", manifest);
    if (c.manifest == Manifest::kBeingWritten) {
      Write(root + "/Thumbs/slot01.commit" + deadTemporary, manifest.substr(0, 30));
    }
    std::string now = root;
    if (c.moved) {
      now = place / "moved";
      fs::rename(root, now);
    }
    os::ReplacementGroup group(now + "/Thumbs", "slot01", GameScope(now));
    EXPECT_EQ(group.HasLeftovers(), c.recovery != Recovery::kNothing);
    EXPECT_EQ(group.Recover(), c.recovery) << group.FailedPath() << ": " << group.FailedReason();
    const bool isNew = c.recovery == Recovery::kFinished || c.renamed == 2;
    EXPECT_EQ(Contents(now + "/Thumbs/a.sav"), isNew ? "new a" : "old a");
    EXPECT_EQ(Contents(now + "/b.dat"), isNew ? "new b" : "old b");
    std::vector<std::string> expected = {"Thumbs", "Thumbs/a.sav", "b.dat"};
    // Without a journal nothing says where a temporary file may lie: it goes when the file is
    // next written.
    if (!c.journal && c.manifest != Manifest::kNone) expected.push_back("b.dat" + deadTemporary);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(now), expected);
    EXPECT_FALSE(group.HasLeftovers());
    if (c.recovery == Recovery::kFinished) {
      EXPECT_EQ(group.Done().placed, 2 - c.renamed);
    }
    if (c.recovery == Recovery::kDropped) {
      EXPECT_GE(group.Done().dropped, 1);
    }
  }
}

// A manifest or journal that names anything but a file the group may act on, that is no regular
// file, that is longer than a group writes or not whole, or whose new file is not where it says:
// Recover refuses it, naming it and why, and nothing changes anywhere, the refused file included.
// None hangs, a FIFO neither.
TEST(ReplacementGroupRecoverTest, AHostileManifestOrJournalIsRefusedAndChangesNothing) {
  const Watchdog watchdog(std::chrono::seconds(120));
  using cutsave::Stand;
  const std::string climb = cutsave::Climb(60);
  const std::string longName(900000, 'x');
  const cutsave::Hostile cases[] = {
      {"above the game", Stand::kManifest, cutsave::RemoveLine("game", "../victim.txt"),
       "a \"..\" part"},
      {"absolute", Stand::kManifest, cutsave::RemoveLine("game", "@/victim.txt"),
       "an absolute path"},
      {"climbing", Stand::kManifest, cutsave::RemoveLine("slots", climb + "victim.txt"),
       "a \"..\" part"},
      {"through a link", Stand::kManifest, cutsave::RemoveLine("slots", "link/victim.txt"),
       "a symbolic link on the way"},
      {"a link", Stand::kManifest, cutsave::RemoveLine("slots", "link"), "a symbolic link"},
      {"NUL", Stand::kManifest, cutsave::RemoveLine("game", std::string("kvr.agi\0x", 9)),
       "a NUL byte"},
      {"game's own", Stand::kManifest, cutsave::RemoveLine("game", "kvr.agi"),
       "one of the game's own files"},
      {"another slot's", Stand::kManifest, cutsave::RemoveLine("slots", "other01.sav"),
       "a file of another slot"},
      {"a staged name", Stand::kManifest, cutsave::RemoveLine("game", "c.dat.slot01"),
       "a name this save stages its files under"},
      {"a folder", Stand::kManifest, cutsave::RemoveLine("game", "sub"), "a folder"},
      {"the folder itself", Stand::kManifest, cutsave::RemoveLine("slots", "."),
       "an empty or \".\" part"},
      {"onto a folder", Stand::kManifest, cutsave::ReplaceLine("game", "sub", "new"), "a folder"},
      {"no root", Stand::kManifest, cutsave::RemoveLine("elsewhere", "x"),
       "none of the folders a save writes in"},
      {"a long name", Stand::kManifest, cutsave::RemoveLine("game", longName), "bytes"},
      {"no step", Stand::kManifest, "rename game a b\n", "no step of a commit"},
      {"new file lost", Stand::kManifest, cutsave::ReplaceLine("game", "b.dat", "new b"),
       "does not hold the new file"},
      {"staged file damaged", Stand::kManifest, cutsave::ReplaceLine("game", "c.dat", "new c"),
       "does not hold the new file the manifest describes"},
      {"a missing folder", Stand::kManifest, cutsave::ReplaceLine("game", "gone/x.dat", "new"),
       "the commit cannot be finished"},
      {"an earlier version's", Stand::kManifestAsIs,
       "kvr replacement group 1\nremove ../victim.txt\nreplace @/victim.txt\nend\n",
       "a commit of an earlier version of kvr"},
      {"manifest a folder", Stand::kManifestFolder, "", "a folder, no regular file"},
      {"manifest a FIFO", Stand::kManifestFifo, "", "a FIFO, no regular file"},
      {"manifest a link", Stand::kManifestLink, "", "a symbolic link"},
      {"journal above the game", Stand::kJournal, "game ../victim.txt\n", "a \"..\" part"},
      {"journal through a link", Stand::kJournal, "slots link/victim.txt\n",
       "a symbolic link on the way"},
      {"journal of no root", Stand::kJournal, "nowhere\n", "no file named"},
      {"journal a folder", Stand::kJournalFolder, "", "a folder, no regular file"},
      {"journal a FIFO", Stand::kJournalFifo, "", "a FIFO, no regular file"},
      {"journal a link", Stand::kJournalLink, "", "a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder place;
    const std::string root = GameIn(place);
    const std::string thumbs = root + "/Thumbs";
    fs::create_directories(root + "/sub");
    Write(place / "victim.txt", "victim");
    Write(place / "victim.txt.slot01", "staged victim");
    Write(root + "/kvr.agi", "start-up");
    Write(root + "/b.dat", "old b");
    Write(root + "/c.dat", "old c");
    Write(root + "/c.dat.slot01", "not new c");
    Write(thumbs + "/other01.sav", "another slot");
    fs::create_directory_symlink(place.Path(), thumbs + "/link");
    const std::string manifest = thumbs + "/slot01.commit";
    const std::string journal = thumbs + "/slot01.staging";
    std::string text = c.text;
    if (const size_t at = text.find('@'); at != std::string::npos)
      text.replace(at, 1, place.Path());
    ASSERT_TRUE(cutsave::Put(thumbs, "slot01", c.stand, text, place / "victim.txt"));
    const std::vector<std::string> before = FolderSnapshot(place.Path());
    os::ReplacementGroup group(thumbs, "slot01", GameScope(root));
    EXPECT_TRUE(group.HasLeftovers());
    EXPECT_EQ(group.Recover(), Recovery::kFailed);
    const bool ofJournal = cutsave::OfJournal(c.stand);
    const bool ofStaged =
        std::string(c.what).starts_with("new file") || std::string(c.what).starts_with("staged");
    if (!ofStaged) {
      EXPECT_EQ(group.FailedPath(), ofJournal ? journal : manifest);
    }
    EXPECT_NE(group.FailedReason().find(c.why), std::string::npos) << group.FailedReason();
    EXPECT_EQ(FolderSnapshot(place.Path()), before);
  }
}

// A huge manifest is refused without being read: it is longer than a group may write.
TEST(ReplacementGroupRecoverTest, AManifestLongerThanAGroupWritesIsRefused) {
  TempFolder place;
  const std::string thumbs = place / "Thumbs";
  fs::create_directories(thumbs);
  const std::string manifest = thumbs + "/slot01.commit";
  Write(manifest, "x");
  fs::resize_file(manifest, uint64_t{3} << 30);  // sparse: nothing of it is written
  os::ReplacementGroup group(thumbs, "slot01", GameScope(place.Path()));
  EXPECT_EQ(group.Recover(), Recovery::kFailed);
  EXPECT_EQ(group.FailedPath(), manifest);
  EXPECT_NE(group.FailedReason().find("more than such a file of ours holds"), std::string::npos);
  EXPECT_EQ(fs::file_size(manifest), uint64_t{3} << 30);
  EXPECT_FALSE(fs::exists(thumbs + "/slot01.staging"));
}

// While a group's owner stages its files it holds the journal: another recovery, here or in
// another process, leaves the group alone, and the owner's commit lands whole.
TEST_F(ReplacementGroupTest, ALiveGroupIsLeftAloneByAnotherRecovery) {
  Write(a_, "old a");
  Write(b_, "old b");
  os::ReplacementGroup owner = Group();
  ASSERT_TRUE(owner.Stage(a_, Bytes("new a")));
  const std::vector<std::string> staged = Tree(root_.Path());
  {
    os::ReplacementGroup other = Group();
    EXPECT_TRUE(other.HasLeftovers());
    EXPECT_EQ(other.Recover(), Recovery::kBusy);
  }
  const pid_t child = fork();
  if (child == 0) {
    os::ReplacementGroup other(thumbs_, "slot01", GameScope(root_.Path()));
    _exit(other.Recover() == Recovery::kBusy ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Tree(root_.Path()), staged);
  ASSERT_TRUE(owner.Stage(b_, Bytes("new b")));
  ASSERT_TRUE(owner.Commit());
  EXPECT_EQ(Contents(a_), "new a");
  EXPECT_EQ(Contents(b_), "new b");
  EXPECT_FALSE(owner.HasLeftovers());
  // A second group of the slot cannot begin while the first holds its journal.
  os::ReplacementGroup first = Group();
  ASSERT_TRUE(first.Stage(a_, Bytes("third a")));
  os::ReplacementGroup second = Group();
  EXPECT_FALSE(second.Stage(b_, Bytes("third b")));
  EXPECT_NE(second.FailedReason().find("another save of the slot is under way"), std::string::npos);
}

// What can be found out before the manifest lands is: a destination out of reach (a folder, a
// link, a file the owner keeps), or a staged file gone, fails the group with nothing changed.
TEST_F(ReplacementGroupTest, AStepThatCannotBeTakenFailsTheGroupBeforeItsManifest) {
  fs::create_directory(root_ / "sub");
  fs::create_directory_symlink(root_.Path(), thumbs_ + "/link");
  const struct {
    const char* what;
    std::function<bool(os::ReplacementGroup&)> stage;
    const char* why;
  } cases[] = {
      {"remove a folder", [&](auto& g) { return g.StageRemoval(root_ / "sub"); }, "a folder"},
      {"write through a link",
       [&](auto& g) { return g.Stage(thumbs_ + "/link/b.dat", Bytes("b")); },
       "a symbolic link on the way"},
      {"remove the game's own", [&](auto& g) { return g.StageRemoval(root_ / "kvr.agi"); },
       "one of the game's own files"},
      {"outside", [&](auto& g) { return g.StageRemoval(root_.Path() + "-elsewhere/x"); },
       "outside the folders a save writes in"},
      {"a name the group stages under",
       [&](auto& g) { return g.Stage(b_ + ".slot01", Bytes("x")) && g.Stage(b_, Bytes("new b")); },
       "a name this save stages its files under"},
      {"staged file gone",
       [&](auto& g) {
         const bool staged = g.Stage(b_, Bytes("new b"));
         fs::remove(g.StagedPath(b_));
         return staged;
       },
       "the staged file is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(a_, "old a");
    Write(b_, "old b");
    Write(root_ / "kvr.agi", "start-up");
    const std::vector<std::string> before = FolderSnapshot(root_.Path());
    os::ReplacementGroup group = Group();
    ASSERT_TRUE(group.Stage(a_, Bytes("new a")));
    (void)c.stage(group);
    EXPECT_FALSE(group.Commit());
    EXPECT_FALSE(group.Committed());
    EXPECT_NE(group.FailedReason().find(c.why), std::string::npos) << group.FailedReason();
    EXPECT_EQ(FolderSnapshot(root_.Path()), before);
  }
}

// The group that writes join is the calling thread's own: another thread's writes land at once.
TEST_F(ReplacementGroupTest, TheStagingGroupBelongsToTheThreadThatSetsIt) {
  os::ReplacementGroup group(thumbs_, "slot01", GameScope(root_.Path()));
  os::ReplacementGroup::SetStaging(&group);
  os::ReplacementGroup* elsewhere = &group;
  std::thread([&] { elsewhere = os::ReplacementGroup::Staging(); }).join();
  EXPECT_EQ(os::ReplacementGroup::Staging(), &group);
  EXPECT_EQ(elsewhere, nullptr);
  os::ReplacementGroup::SetStaging(nullptr);
}

// A commit file the engine did not write for this user, for this folder and for the save under
// way (put there by a game's statements, shipped with a game, shared by another player, copied
// from another game's folder or another slot, left by an earlier save of the slot and put back,
// or left by a version that sealed nothing or sealed it bound to the slot alone) is refused,
// naming it and why, and nothing changes anywhere: not the sibling of the game folder it names,
// not a file of the game's.
TEST(ReplacementGroupRecoverTest, ACommitOrJournalWithoutTheUsersSealIsRefusedAndChangesNothing) {
  const std::string steps =
      cutsave::RemoveLine("game", "b.dat") + cutsave::ReplaceLine("game", "c.dat", "new c");
  const std::string otherSeal(64, 'a');
  const auto generations = [] { return cutsave::Key().Generations(); };
  const auto groupOf = [](const std::string& folder) { return cutsave::GroupOf(folder, "slot01"); };
  // The key's bytes, for the seal an earlier version made: over "commit <tag>\n" and the text.
  const auto earlierSeal = [](const std::string& text) {
    std::ifstream in(os::CommitKey::KeyPath(), std::ios::binary);
    const std::string key{std::istreambuf_iterator<char>(in), {}};
    return os::HexOf(
        os::HmacSha256(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()),
                       "commit slot01\n" + text));
  };
  const struct {
    const char* what;
    bool journal;
    // The file's text, given the slot folder and the place the game lies in.
    std::function<std::string(const std::string& thumbs, const TempFolder& place)> text;
  } cases[] = {
      {"no seal", false,
       [&](auto&, auto&) { return "kvr replacement group 4\n" + steps + "end\n"; }},
      {"another key's seal", false,
       [&](auto&, auto&) { return cutsave::ForgedManifest(steps, otherSeal); }},
      {"another slot's seal", false,
       [&](auto& thumbs, auto&) { return cutsave::Manifest(thumbs, steps, "slot02"); }},
      {"another game folder's seal", false,
       [&](auto&, auto& place) {
         fs::create_directories(place / "other/Thumbs");
         return cutsave::Manifest(place / "other/Thumbs", steps);
       }},
      {"an earlier save's seal", false,
       [&](auto& thumbs, auto&) {
         std::string sealed = cutsave::Manifest(thumbs, steps);
         std::string why;
         EXPECT_TRUE(generations().Begin(groupOf(thumbs), &why)) << why;
         return sealed;
       }},
      {"the seal of a save that is over", false,
       [&](auto& thumbs, auto&) {
         std::string sealed = cutsave::Manifest(thumbs, steps);
         generations().End(groupOf(thumbs), cutsave::Binding(thumbs, "slot01").generation);
         return sealed;
       }},
      {"a step added after sealing", false,
       [&](auto& thumbs, auto&) {
         std::string sealed = cutsave::Manifest(thumbs, steps);
         sealed.insert(sealed.find("end "), cutsave::RemoveLine("game", "d.dat"));
         return sealed;
       }},
      {"an unsealed earlier version", false,
       [&](auto&, auto&) { return "kvr replacement group 2\n" + steps + "end\n"; }},
      {"an earlier version sealed for the slot alone", false,
       [&](auto&, auto&) {
         const std::string text = "kvr replacement group 3\n" + steps;
         return text + "end " + earlierSeal(text) + "\n";
       }},
      {"journal without seals", true,
       [&](auto&, auto&) { return std::string("kvr replacement journal 4\ngame b.dat\n"); }},
      {"journal of another key", true,
       [&](auto&, auto&) { return "kvr replacement journal 4\n" + otherSeal + " game b.dat\n"; }},
      {"journal of another game folder", true,
       [&](auto&, auto& place) {
         fs::create_directories(place / "other/Thumbs");
         return cutsave::Journal(place / "other/Thumbs", "game b.dat\n");
       }},
      {"an unsealed earlier journal", true,
       [&](auto&, auto&) { return std::string("kvr replacement journal 2\ngame b.dat\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder place;
    const std::string root = GameIn(place);
    const std::string thumbs = root + "/Thumbs";
    Write(root + "/b.dat", "old b");
    Write(root + "/b.dat.slot01", "staged b");
    Write(root + "/c.dat", "old c");
    Write(root + "/c.dat.slot01", "new c");
    Write(root + "/d.dat", "old d");
    const std::string file = thumbs + (c.journal ? "/slot01.staging" : "/slot01.commit");
    Write(file, c.text(thumbs, place));
    const std::vector<std::string> before = FolderSnapshot(place.Path());
    os::ReplacementGroup group(thumbs, "slot01", GameScope(root));
    EXPECT_EQ(group.Recover(), Recovery::kFailed);
    EXPECT_EQ(group.FailedPath(), file);
    EXPECT_NE(group.FailedReason().find("seal"), std::string::npos) << group.FailedReason();
    EXPECT_EQ(FolderSnapshot(place.Path()), before);
  }
}

// Behind a folder's text, a name reaches inside that folder or a file beside it, never into a
// sibling folder whose name starts with the same text ("TitleFanDisc/save.dat" for "Title").
TEST(ReplacementGroupRecoverTest, AFolderTextReachesNoSiblingFolder) {
  TempFolder place;
  fs::create_directories(place / "Title/Thumbs");
  fs::create_directories(place / "TitleFanDisc");
  Write(place / "TitleFanDisc/save.dat", "the fan disc's");
  Write(place / "Title/save.dat", "old inside");
  Write(place / "Titlebeside.dat", "old beside");
  os::ReplacementScope scope;
  scope.AddRoot("slots", place / "Title/Thumbs");
  scope.AddRoot("user", place.Path(), "Title");
  std::string why;
  EXPECT_FALSE(scope.Locate(place / "TitleFanDisc/save.dat", &why));
  EXPECT_NE(why.find("outside the folders a save writes in"), std::string::npos) << why;
  EXPECT_FALSE(scope.Open({"user", "TitleFanDisc/save.dat"}, &why));
  EXPECT_TRUE(scope.Locate(place / "Title/save.dat", &why)) << why;
  EXPECT_TRUE(scope.Locate(place / "Titlebeside.dat", &why)) << why;
  // A sealed manifest naming it is refused all the same.
  Write(place / "Title/Thumbs/slot01.commit",
        cutsave::Manifest(place / "Title/Thumbs",
                          cutsave::RemoveLine("user", "TitleFanDisc/save.dat")));
  const std::vector<std::string> before = FolderSnapshot(place.Path());
  os::ReplacementGroup group(place / "Title/Thumbs", "slot01", std::move(scope));
  EXPECT_EQ(group.Recover(), Recovery::kFailed);
  EXPECT_EQ(FolderSnapshot(place.Path()), before);
}

// A folder on a commit's way swapped for a symbolic link to a folder outside the game between
// the check and the rename or removal: the step acts in the folder that was checked, and nothing
// outside changes.
std::string gSwapFolder;
std::string gSwapTarget;
std::string gSwapStep;  // the step before which the swap happens
void SwapForLink(const char* step, const std::string&) {
  if (gSwapFolder.empty() || gSwapStep != step) return;
  fs::rename(gSwapFolder, gSwapFolder + "-moved");
  fs::create_directory_symlink(gSwapTarget, gSwapFolder);
  gSwapFolder.clear();
}

// Commits the group while `folder` is moved aside ("<folder>-moved") and a link to `target` put
// in its place right before `step`; whether the commit succeeded.
bool CommitSwapping(os::ReplacementGroup& group, const std::string& folder,
                    const std::string& target, const char* step) {
  gSwapFolder = folder;
  gSwapTarget = target;
  gSwapStep = step;
  os::SetReplacementStepHook(&SwapForLink);
  const bool committed = group.Commit();
  os::SetReplacementStepHook(nullptr);
  EXPECT_TRUE(gSwapFolder.empty()) << "no swap before " << step;
  return committed;
}

TEST_F(ReplacementGroupTest, AFolderSwappedForALinkAfterTheCheckSendsNothingOutside) {
  TempFolder outside;
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal);
    const std::string sub = root_ / "sub";
    fs::remove_all(sub);
    fs::remove_all(sub + "-moved");
    fs::create_directories(sub);
    Write(sub + "/d.dat", "old d");
    Write(outside / "d.dat", "outside d");
    Write(outside / "d.dat.slot01", "outside staged d");
    const std::vector<std::string> before = FolderSnapshot(outside.Path());
    os::ReplacementGroup group = Group();
    ASSERT_TRUE(removal ? group.StageRemoval(sub + "/d.dat")
                        : group.Stage(sub + "/d.dat", Bytes("new d")));
    EXPECT_TRUE(CommitSwapping(group, sub, outside.Path(), removal ? "remove" : "rename"))
        << group.FailedReason();
    EXPECT_EQ(FolderSnapshot(outside.Path()), before);
    EXPECT_EQ(Contents(sub + "-moved/d.dat"), removal ? "(none)" : "new d");
    fs::remove(sub);
  }
}

// The slot folder, where the manifest and journal lie, swapped for a symbolic link to a folder
// outside the game after the last check and before the manifest is written: the manifest is
// written, and it and the journal removed, in the folder that was checked. Files of those names
// outside are neither replaced nor removed, and the commit lands whole in the folder that holds
// its staged files.
TEST_F(ReplacementGroupTest, TheSlotFolderSwappedForALinkBeforeTheManifestSendsNothingOutside) {
  TempFolder outside;
  Write(outside / "slot01.commit", "outside commit");
  Write(outside / "slot01.staging", "outside staging");
  Write(a_, "old a");
  Write(b_, "old b");
  const std::vector<std::string> before = FolderSnapshot(outside.Path());
  os::ReplacementGroup group = Group();
  ASSERT_TRUE(group.Stage(a_, Bytes("new a")));
  ASSERT_TRUE(group.Stage(b_, Bytes("new b")));
  EXPECT_TRUE(CommitSwapping(group, thumbs_, outside.Path(), "commit")) << group.FailedReason();
  EXPECT_EQ(FolderSnapshot(outside.Path()), before);
  EXPECT_EQ(Contents(thumbs_ + "-moved/a.sav"), "new a");
  EXPECT_EQ(Contents(b_), "new b");
  EXPECT_EQ(Tree(thumbs_ + "-moved"), std::vector<std::string>{"a.sav"});
}

// A commit cut after its steps were all taken and its generation marked carried out, and one
// put back after that: Recover takes none of its steps again (the file written since stays, the
// removed one is not removed twice) and removes the commit files; the generation is over.
TEST_F(ReplacementGroupTest, ACommitCarriedOutAlreadyIsOnlyRemoved) {
  Write(a_, "newer a");
  Write(b_, "written since");
  Write(thumbs_ + "/slot01.staging", cutsave::Journal(thumbs_, "slots a.sav\ngame b.dat\n"));
  Write(thumbs_ + "/slot01.commit",
        cutsave::Manifest(thumbs_, cutsave::ReplaceLine("slots", "a.sav", "new a") +
                                       cutsave::RemoveLine("game", "b.dat")));
  const os::CommitKey::Binding binding = cutsave::Binding(thumbs_, "slot01");
  const os::CommitGenerations::Group group = cutsave::GroupOf(thumbs_, binding.tag);
  std::string why;
  ASSERT_TRUE(cutsave::Key().Generations().MarkCarriedOut(group, binding.generation, &why)) << why;
  os::ReplacementGroup recovery = Group();
  EXPECT_EQ(recovery.Recover(), Recovery::kFinished) << recovery.FailedReason();
  EXPECT_EQ(Contents(a_), "newer a");
  EXPECT_EQ(Contents(b_), "written since");
  EXPECT_EQ(Tree(root_.Path()), (std::vector<std::string>{"Thumbs", "Thumbs/a.sav", "b.dat"}));
  EXPECT_FALSE(cutsave::Key().Generations().Of(group, &why));
}

// The slot folder exchanged for another folder (renameat2 RENAME_EXCHANGE) between the files of
// a save: every file goes into the folder the group holds, its manifest's, and the commit lands
// whole there; the other folder is left as it was.
TEST_F(ReplacementGroupTest, ASlotFolderExchangedUnderASaveKeepsEveryFileInTheFolderItHolds) {
  const std::string twin = root_ / "twin";
  fs::create_directory(twin);
  Write(twin + "/a.sav", "twin a");
  Write(a_, "old a");
  Write(thumbs_ + "/c.sav", "old c");
  const auto exchange = [&] {
    ASSERT_EQ(renameat2(AT_FDCWD, thumbs_.c_str(), AT_FDCWD, twin.c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
  };
  os::ReplacementGroup group = Group();
  ASSERT_TRUE(group.Stage(a_, Bytes("new a")));
  exchange();
  ASSERT_TRUE(group.Stage(thumbs_ + "/c.sav", Bytes("new c"))) << group.FailedReason();
  os::ReplacementFile file;
  ASSERT_TRUE(group.Begin(file, thumbs_ + "/d.sav"));
  ASSERT_TRUE(group.Stage(file, Bytes("new d"))) << group.FailedReason();
  ASSERT_TRUE(group.Commit()) << group.FailedReason();
  // The folder the group held now lies at the twin's name.
  EXPECT_EQ(Contents(twin + "/a.sav"), "new a");
  EXPECT_EQ(Contents(twin + "/c.sav"), "new c");
  EXPECT_EQ(Contents(twin + "/d.sav"), "new d");
  EXPECT_EQ(Tree(thumbs_), std::vector<std::string>{"a.sav"});
  EXPECT_EQ(Contents(thumbs_ + "/a.sav"), "twin a");
  exchange();
  EXPECT_EQ(Tree(thumbs_), (std::vector<std::string>{"a.sav", "c.sav", "d.sav"}));
}

}  // namespace
