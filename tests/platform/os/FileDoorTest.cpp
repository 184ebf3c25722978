// The one door for every change to the player's files: what it refuses in the folder of the key
// that seals the saves' commits, whatever link or second name leads there, and what it makes
// first when a change would make a folder on the way there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/CommitKey.h"
#include "platform/os/FileDoor.h"
#include "tests/support/ConfigHome.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using os::FileDoor;

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class FileDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(os::CommitKey::ForWriting(&why)) << why;  // the key, in its folder
    ASSERT_TRUE(fs::exists(os::CommitKey::KeyPath()));
    std::ofstream(os::CommitKey::Folder() / "generations") << "kvr commit generations 2\n";
    std::ofstream(game_ / "evil.dat") << "evil";
  }

  // Every change the door makes, at `name` in the folder at `folder` (a host path): whether each
  // was made.
  std::vector<bool> TryEveryChange(const std::string& folder, const std::string& name) {
    const std::optional<FileDoor::Spot> at = FileDoor::Find(folder + "/" + name);
    const std::optional<FileDoor::Spot> from = FileDoor::Find(game_ / "evil.dat");
    if (!at || !from) return {};
    const int folderFd = at->folder.Get();
    const std::string path = at->path;
    const int fd = FileDoor::Open(folderFd, name, path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0) ::close(fd);
    const uint8_t bytes[] = {'n', 'e', 'w'};
    return {
        FileDoor::MakeFolder(folderFd, name + ".folder", path + ".folder"),
        fd >= 0,
        FileDoor::PlaceNew(folderFd, name, path, bytes, 0644, FileDoor::Placement::kRename),
        FileDoor::Link(from->folder.Get(), from->name, folderFd, name + ".link", path + ".link"),
        FileDoor::Rename(from->folder.Get(), from->name, folderFd, name, path),
        FileDoor::Remove(folderFd, name, path)};
  }

  TempFolder config_;
  ConfigHome home_{config_.Path()};
  TempFolder game_;
};

// In the key's folder, reached through a link to it, to the config folder above it, or by its
// own path, nothing is made, written, renamed, linked or removed: each change is refused with
// EACCES, saying so; the key and its list are as they were.
TEST_F(FileDoorTest, NothingIsChangedInTheKeysFolderWhateverLinkLeadsThere) {
  const fs::path kept = os::CommitKey::Folder();
  fs::create_directory_symlink(kept, game_ / "keyfolder");
  fs::create_directory_symlink(config_.Path(), game_ / "config");
  const std::vector<std::string> before = FolderSnapshot(config_.Path());
  for (const std::string& folder :
       {game_ / "keyfolder", game_ / "config/kvr/commits", kept.string()}) {
    for (const std::string name : {"commit.key", "generations", "new.dat"}) {
      SCOPED_TRACE(folder + " " + name);
      ::testing::internal::CaptureStderr();
      const std::vector<bool> made = TryEveryChange(folder, name);
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(made, std::vector<bool>(6, false));
      EXPECT_NE(said.find("the folder the key that seals the saves' commits is kept in"),
                std::string::npos)
          << said;
    }
  }
  EXPECT_EQ(FolderSnapshot(config_.Path()), before);
  EXPECT_TRUE(fs::exists(game_ / "evil.dat"));
}

// A second name of the key or of its list in the game's folder (a hard link): the file is known
// by its identity, so it is not written, replaced or removed there either.
TEST_F(FileDoorTest, ASecondNameOfAKeptFileIsNotChanged) {
  const std::vector<std::string> before = FolderSnapshot(config_.Path());
  for (const fs::path& kept : {os::CommitKey::KeyPath(), os::CommitKey::Folder() / "generations"}) {
    SCOPED_TRACE(kept.string());
    std::error_code error;
    fs::create_hard_link(kept, game_ / "second.dat", error);
    if (error) GTEST_SKIP() << "no hard links here";
    ::testing::internal::CaptureStderr();
    const std::vector<bool> made = TryEveryChange(game_.Path(), "second.dat");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Only the folder beside it and the link beside it are new names of the game's own.
    EXPECT_EQ(made, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_NE(said.find("is the key that seals the saves' commits or a file beside it"),
              std::string::npos)
        << said;
    fs::remove(game_ / "second.dat");
    fs::remove(game_ / "second.dat.link");
    fs::remove(game_ / "second.dat.folder");
  }
  EXPECT_EQ(FolderSnapshot(config_.Path()), before);
}

// No key's folder yet: a folder made through a link on the way to it, at it, or a file made
// where it will be, meets the key's folder, which is made first, the user's alone; no folder or
// file of the game's stands in its place.
TEST(FileDoorFirstTest, AChangeOnTheWayToTheKeysFolderMeetsItMadeFirst) {
  TempFolder config;
  const ConfigHome home(config.Path());
  TempFolder game;
  fs::create_directory_symlink(config.Path(), game / "config");
  const fs::path kept = os::CommitKey::Folder();
  ASSERT_FALSE(fs::exists(kept));
  std::optional<FileDoor::Spot> spot = FileDoor::Find(game / "config/kvr");
  ASSERT_TRUE(spot);
  EXPECT_FALSE(FileDoor::MakeFolder(spot->folder.Get(), spot->name, spot->path));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ModeOf(kept), 0700u);
  fs::remove(kept);
  spot = FileDoor::Find(game / "config/kvr/commits");
  ASSERT_TRUE(spot);
  const int fd = FileDoor::Open(spot->folder.Get(), spot->name, spot->path, O_WRONLY | O_CREAT);
  EXPECT_LT(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(kept)));
  EXPECT_EQ(ModeOf(kept), 0700u);
  // Beside it, the game's folders are made as any other.
  spot = FileDoor::Find(game / "config/kvr/mine");
  ASSERT_TRUE(spot);
  EXPECT_TRUE(FileDoor::MakeFolder(spot->folder.Get(), spot->name, spot->path));
}

// A name from game data below a folder never leaves it: an empty, "." or ".." part, or an
// absolute name, is refused.
TEST(FileDoorFindTest, ANameBelowAFolderStaysInIt) {
  TempFolder game;
  fs::create_directories(game / "a/b");
  const int folder = ::open(game.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const std::string name : {"../x", "a/../../x", "/etc/passwd", "a//b", "a/./b", "", "a/"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_FALSE(FileDoor::FindBelow(folder, game.Path(), name));
    EXPECT_EQ(errno, EINVAL);
  }
  const std::optional<FileDoor::Spot> spot = FileDoor::FindBelow(folder, game.Path(), "a/b/c.dat");
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->name, "c.dat");
  EXPECT_EQ(spot->path, game / "a/b/c.dat");
  ::close(folder);
}

}  // namespace
