// Files that replace others together: gathered under staged names, committed by a manifest,
// and put in order by Recover after a cut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/ReplacementGroup.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnwritableFile.h"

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

// A group whose manifest and journal live in "Thumbs", with two destinations: one beside them and
// one in the folder above.
class ReplacementGroupTest : public ::testing::Test {
 protected:
  ReplacementGroupTest() { fs::create_directory(thumbs_); }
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
    os::ReplacementGroup group(thumbs_, "slot01");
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
      os::ReplacementGroup group(thumbs_, "slot01");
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
// The manifest names its files relative to its folder, so a game moved as a whole recovers too.
TEST_F(ReplacementGroupTest, RecoverFinishesACommittedGroupAndDropsOneCutBeforeItsCommit) {
  enum class Manifest { kNone, kWhole, kCutShort };
  const struct {
    Manifest manifest;
    int renamed;  // of the two files, before the cut
    bool journal;
    bool moved;
    Recovery recovery;
  } cases[] = {
      {Manifest::kNone, 0, false, false, Recovery::kNothing},
      {Manifest::kNone, 0, true, false, Recovery::kDropped},
      {Manifest::kCutShort, 0, true, false, Recovery::kDropped},
      {Manifest::kWhole, 0, true, false, Recovery::kFinished},
      {Manifest::kWhole, 1, true, false, Recovery::kFinished},
      {Manifest::kWhole, 2, true, false, Recovery::kFinished},
      {Manifest::kWhole, 2, false, false, Recovery::kFinished},
      {Manifest::kWhole, 1, true, true, Recovery::kFinished},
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
    if (c.manifest != Manifest::kNone || c.journal) {
      if (c.renamed < 1) Write(a + ".slot01", "new a");
      if (c.renamed < 2) Write(b + ".slot01", "new b");
      Write(b + deadTemporary, "half");
    }
    if (c.journal) Write(root + "/Thumbs/slot01.staging", "a.sav\n../b.dat\n");
    const std::string head = "kvr replacement group 1\nreplace a.sav\nreplace ../b.dat\n";
    if (c.manifest == Manifest::kWhole) Write(root + "/Thumbs/slot01.commit", head + "end\n");
    if (c.manifest == Manifest::kCutShort) Write(root + "/Thumbs/slot01.commit", head);
    std::string now = root;
    if (c.moved) {
      now = place / "moved";
      fs::rename(root, now);
    }
    os::ReplacementGroup group(now + "/Thumbs", "slot01");
    EXPECT_EQ(group.HasLeftovers(), c.recovery != Recovery::kNothing);
    EXPECT_EQ(group.Recover(), c.recovery);
    const bool isNew = c.recovery == Recovery::kFinished;
    EXPECT_EQ(Contents(now + "/Thumbs/a.sav"), isNew ? "new a" : "old a");
    EXPECT_EQ(Contents(now + "/b.dat"), isNew ? "new b" : "old b");
    std::vector<std::string> expected = {"Thumbs", "Thumbs/a.sav", "b.dat"};
    // Without a journal nothing says where a temporary file may lie: it goes when the file is
    // next written.
    if (!c.journal && c.manifest != Manifest::kNone) expected.push_back("b.dat" + deadTemporary);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(now), expected);
    EXPECT_FALSE(group.HasLeftovers());
  }
}

// The group that writes join is the calling thread's own: another thread's writes land at once.
TEST_F(ReplacementGroupTest, TheStagingGroupBelongsToTheThreadThatSetsIt) {
  os::ReplacementGroup group(thumbs_, "slot01");
  os::ReplacementGroup::SetStaging(&group);
  os::ReplacementGroup* elsewhere = &group;
  std::thread([&] { elsewhere = os::ReplacementGroup::Staging(); }).join();
  EXPECT_EQ(os::ReplacementGroup::Staging(), &group);
  EXPECT_EQ(elsewhere, nullptr);
  os::ReplacementGroup::SetStaging(nullptr);
}

}  // namespace
