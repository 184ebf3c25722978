#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/HostFile.h"
#include "tests/support/ConfigHome.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TempFolder.h"

namespace {

using os::HostFile;

// Only a regular file is opened: a FIFO (which would block the open until a writer or reader
// came), a socket, a device or a folder is refused at once, in every mode, and left as it is;
// the refusal names what the path holds, on stderr too.
TEST(HostFileTest, OnlyRegularFilesAreOpenedInEveryMode) {
  TempFolder folder;
  const std::string fifo = folder.Path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string socketPath = folder.Path() + "/socket";
  const special_files::BoundSocket socket(socketPath);
  const struct {
    std::string path;
    int error;
    std::string problem;  // empty: none on stderr
  } cases[] = {{folder.Path(), EISDIR, "a folder"},
               {fifo, EINVAL, "a FIFO, no regular file"},
               {socketPath, EINVAL, "a socket, no regular file"},
               {"/dev/null", EINVAL, "a device, no regular file"}};
  HostFile file;
  for (const auto& c : cases) {
    for (HostFile::Mode mode : {HostFile::Mode::kRead, HostFile::Mode::kWriteTruncate,
                                HostFile::Mode::kWriteKeep, HostFile::Mode::kWriteNoLink}) {
      SCOPED_TRACE(c.path + " in mode " + std::to_string(static_cast<int>(mode)));
      errno = 0;
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(file.Open(c.path, mode));
      const int error = errno;
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(file.IsOpen());
      EXPECT_EQ(file.Problem(), c.problem);
      if (c.error == EINVAL) {
        EXPECT_EQ(said, "kvr: " + c.path + " is " + c.problem + ": it is not opened\n");
      }
    }
  }
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_FALSE(file.Open("", HostFile::Mode::kRead));
  EXPECT_FALSE(file.Open(folder / "missing", HostFile::Mode::kRead));
  EXPECT_EQ(file.Problem(), std::strerror(ENOENT));
}

TEST(HostFileTest, ReadsShareTheFileWithOtherReadersAndWriters) {
  TempFolder folder;
  std::string path = folder / "shared.bin";
  HostFile writer;
  ASSERT_TRUE(writer.Open(path, HostFile::Mode::kWriteTruncate));
  ASSERT_EQ(writer.Write("abcdef", 6), 6);
  HostFile first;
  HostFile second;
  ASSERT_TRUE(first.Open(path, HostFile::Mode::kRead));
  ASSERT_TRUE(second.Open(path, HostFile::Mode::kRead));
  char a[3] = {};
  char b[6] = {};
  EXPECT_EQ(first.Read(a, 3), 3);
  EXPECT_EQ(second.Read(b, 6), 6);
  EXPECT_EQ(std::string(a, 3), "abc");
  EXPECT_EQ(std::string(b, 6), "abcdef");
  EXPECT_EQ(first.Read(b, 6), 3);  // the rest, then the end
  EXPECT_EQ(first.Read(b, 6), 0);
}

// The rest of a file is read up to a bound, also a file whose size says nothing (the kernel's
// tables report 0 and still hold text); over the bound nothing is kept.
TEST(HostFileTest, ReadToEndTakesTheRestUpToABound) {
  TempFolder folder;
  const std::string path = folder / "text.bin";
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  {
    HostFile writer;
    ASSERT_TRUE(writer.Open(path, HostFile::Mode::kWriteTruncate));
    ASSERT_EQ(writer.Write(bytes.data(), bytes.size()), 10000);
  }
  const struct {
    const char* name;
    int64_t from;
    size_t bound;
    bool read;
    std::string expected;
  } cases[] = {
      {"the whole file, exactly the bound", 0, 10000, true, bytes},
      {"from the position on", 9990, 10, true, bytes.substr(9990)},
      {"at the end: nothing", 10000, 0, true, ""},
      {"one byte over the bound", 0, 9999, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFile file;
    ASSERT_TRUE(file.Open(path, HostFile::Mode::kRead));
    ASSERT_EQ(file.Seek(c.from, HostFile::Origin::kBegin), c.from);
    std::string out = "stale";
    errno = 0;
    EXPECT_EQ(file.ReadToEnd(&out, c.bound), c.read);
    EXPECT_EQ(out, c.expected);
    if (!c.read) {
      EXPECT_EQ(errno, EFBIG);
    }
  }
  HostFile table;
  ASSERT_TRUE(table.Open("/proc/self/mounts", HostFile::Mode::kRead));
  std::string text;
  ASSERT_TRUE(table.ReadToEnd(&text, size_t{16} << 20));
  EXPECT_NE(text.find(" / "), std::string::npos) << "the root is mounted: " << text;
}

TEST(HostFileTest, PositionsAndSizesAre64Bit) {
  TempFolder folder;
  HostFile file;
  ASSERT_TRUE(file.Open(folder / "sparse.bin", HostFile::Mode::kWriteTruncate));
  const int64_t beyond4GiB = (int64_t{1} << 32) + 5;
  EXPECT_EQ(file.Seek(beyond4GiB, HostFile::Origin::kBegin), beyond4GiB);
  ASSERT_EQ(file.Write("z", 1), 1);
  EXPECT_EQ(file.Size(), beyond4GiB + 1);
  EXPECT_EQ(file.Seek(-1, HostFile::Origin::kEnd), beyond4GiB);
  EXPECT_EQ(file.Seek(-beyond4GiB - 10, HostFile::Origin::kCurrent), -1);
  EXPECT_EQ(file.Tell(), beyond4GiB);  // a failed seek does not move
}

TEST(HostFileTest, WriteKeepLeavesTheContents) {
  TempFolder folder;
  std::string path = folder / "keep.bin";
  HostFile file;
  ASSERT_TRUE(file.Open(path, HostFile::Mode::kWriteTruncate));
  ASSERT_EQ(file.Write("12345", 5), 5);
  ASSERT_TRUE(file.Open(path, HostFile::Mode::kWriteKeep));
  EXPECT_EQ(file.Size(), 5);
  ASSERT_TRUE(file.Open(path, HostFile::Mode::kWriteTruncate));
  EXPECT_EQ(file.Size(), 0);
}

TEST(HostFileTest, TimesRoundTrip) {
  TempFolder folder;
  HostFile file;
  ASSERT_TRUE(file.Open(folder / "t.bin", HostFile::Mode::kWriteTruncate));
  os::SystemTime local{2003, 7, 0, 14, 9, 30, 15, 250};
  os::FileTimeValue stamp;
  ASSERT_TRUE(os::LocalSystemTimeToFileTime(local, &stamp));
  EXPECT_TRUE(file.SetTime(os::FileTimeKind::kLastWrite, stamp));
  EXPECT_FALSE(file.SetTime(os::FileTimeKind::kCreation, stamp));
  os::FileTimeValue read;
  ASSERT_TRUE(file.GetTime(os::FileTimeKind::kLastWrite, &read));
  EXPECT_EQ(read, stamp);
  os::SystemTime back;
  ASSERT_TRUE(os::FileTimeToLocalSystemTime(read, &back));
  local.dayOfWeek = back.dayOfWeek;  // filled in by the conversion
  EXPECT_EQ(back, local);
  EXPECT_EQ(back.dayOfWeek, 1);  // 2003-07-14 was a Monday
  os::SystemTime invalid{2003, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(os::LocalSystemTimeToFileTime(invalid, &stamp));
}

// A symbolic link as the last name of a path opened for writing is never followed, dangling or
// not: nothing is made where it points (the folder of the key that seals the saves' commits, or
// anywhere else), and a file it points to is left as it was.
TEST(HostFileTest, AWriteNeverFollowsALinkAsTheLastName) {
  TempFolder config;
  const ConfigHome home(config.Path());
  const std::filesystem::path kept = std::filesystem::path(config.Path()) / "kvr/commits";
  std::filesystem::create_directories(kept);
  TempFolder game;
  TempFolder outside;
  ASSERT_TRUE(std::ofstream(outside / "victim.txt") << "victim");
  const struct {
    const char* name;
    std::string target;
  } links[] = {{"into-keys-folder.dat", (kept / "new.dat").string()},
               {"dangling.dat", outside / "new.dat"},
               {"to-a-file.dat", outside / "victim.txt"}};
  for (const auto& link : links) {
    std::filesystem::create_symlink(link.target, game / link.name);
    for (HostFile::Mode mode : {HostFile::Mode::kWriteTruncate, HostFile::Mode::kWriteKeep,
                                HostFile::Mode::kWriteNoLink, HostFile::Mode::kUpdate}) {
      SCOPED_TRACE(std::string(link.name) + " in mode " + std::to_string(static_cast<int>(mode)));
      HostFile file;
      errno = 0;
      EXPECT_FALSE(file.Open(game / link.name, mode));
      EXPECT_EQ(errno, ELOOP);
      EXPECT_TRUE(std::filesystem::is_symlink(game / link.name));
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(kept));
  EXPECT_FALSE(std::filesystem::exists(outside / "new.dat"));
  std::ifstream victim(outside / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
}

}  // namespace
