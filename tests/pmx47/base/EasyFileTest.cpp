/*
 * Checks file access through game-style paths, where case is ignored and folder names may be
 * Shift-JIS, against real files in a temporary folder. EasyFile has a reading and a writing side
 * of which one is open at a time, and the tests follow position, size and result codes through
 * both. Warnings are caught by a debug sink that the fixture installs and removes. FileFinder and
 * Buffer are tested on the same kind of folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "pmx47/base/Buffer.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/EasyFile.h"
#include "pmx47/base/FileFinder.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"

namespace {

using kvr::tools::HostFiles;

// A folder with a file "data.bin" holding the bytes 01 02 ... 10, and the debug output recorded.
class EasyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes;
    for (uint8_t i = 1; i <= 16; ++i) bytes.push_back(i);
    ASSERT_TRUE(HostFiles::Write(folder_ / "data.bin", bytes));
    SetDebugSink([this](std::string_view text) { debug_.emplace_back(text); });
  }
  void TearDown() override { SetDebugSink(nullptr); }
  std::string Path(const std::string& name) { return folder_ / name; }

  TempFolder folder_;
  std::vector<std::string> debug_;
};

TEST_F(EasyFileTest, ReadReversesOnlyForTheCall) {
  EasyFile file;
  ASSERT_TRUE(file.OpenRead(Path("DATA.BIN")));
  uint8_t four[4];
  // Bytes 01 02 03 04 arrive in reverse. The flag applies to this call alone, which the reader's
  // state confirms below.
  EXPECT_EQ(file.Read(four, 4, true), 4);
  EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_FALSE(file.Reader().reverseBytes.Get());
  uint8_t one;
  EXPECT_EQ(file.Read(&one, 1, true), 1);
  EXPECT_EQ(one, 5);
  // The position is 5 here, so the peek covers 06 to 09 and delivers them reversed.
  EXPECT_EQ(file.Peek(four, 4, true), 4);
  EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(file.Tell(), 5);  // peek kept the position
  EXPECT_EQ(file.Peek(four, 2, false), 2);
  EXPECT_EQ(four[0], 6);
  EXPECT_EQ(file.Tell(), 7);  // without the flag, a plain read
  EXPECT_FALSE(file.Reader().keepPosition.Get());
}

TEST_F(EasyFileTest, ClosedAndEndOfFileResults) {
  EasyFile file;
  uint8_t buffer[4];
  // A closed file answers -1, whereas an open file at its end answers 0, so callers can tell the
  // two apart.
  EXPECT_EQ(file.Read(buffer, 4), -1);
  EXPECT_EQ(file.Write(buffer, 4), -1);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.GetSize(), -1);
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.OpenRead(""));
  EXPECT_EQ(file.GetOpenMode(), 0);
  EXPECT_FALSE(file.OpenRead(folder_.Path()));  // a folder is not a file

  ASSERT_TRUE(file.OpenRead(Path("data.bin")));
  EXPECT_EQ(file.GetOpenMode(), 1);
  EXPECT_EQ(file.SeekEnd(0), 16);
  EXPECT_EQ(file.Read(buffer, 4), 0);
  EXPECT_EQ(file.SetPosition(10), 10);
  // 5 is no valid seek origin. The failed call leaves the position at 10, as GetPosition shows
  // next.
  EXPECT_EQ(file.Seek(3, 5), -1);
  EXPECT_EQ(file.GetSize(), 16);
  EXPECT_EQ(file.GetPosition(), 10);
  EXPECT_EQ(file.StepBack(4), 6);
  EXPECT_EQ(file.Advance(1), 7);
  EXPECT_TRUE(file.Close());
}

TEST_F(EasyFileTest, OpeningOneSideClosesTheOtherWithAWarning) {
  EasyFile file;
  ASSERT_TRUE(file.OpenWrite(Path("out.bin")));
  EXPECT_EQ(file.GetOpenMode(), 2);
  EXPECT_EQ(file.Write("abc", 3), 3);
  SystemTime time;
  EXPECT_FALSE(file.GetLastWriteTime(&time));  // only the reader has times to read
  ASSERT_TRUE(file.OpenRead(Path("out.bin")));
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_EQ(os::Cp932ToUtf8(debug_[0]).value(),
            "EasyFile: (WARN)オープンしていた書き込みファイルが強制的に閉じられました");
  // All three bytes are there, so the forced close of the writer has put its data on disk.
  EXPECT_EQ(file.GetSize(), 3);
  EXPECT_TRUE(file.GetLastWriteTime(&time));
  EXPECT_FALSE(file.SetLastWriteTime(time));  // only the writer sets times

  ASSERT_TRUE(file.OpenWrite(Path("out.bin")));  // truncates
  ASSERT_EQ(debug_.size(), 2u);
  EXPECT_EQ(os::Cp932ToUtf8(debug_[1]).value(),
            "EasyFile: (WARN)オープンしていた読み取りファイルが強制的に閉じられました");
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_TRUE(file.SetLastWriteTime(time));
  // The creation time cannot be set even while the writer is open, unlike the last write time just
  // above.
  EXPECT_FALSE(file.SetCreationTime(time));
}

TEST_F(EasyFileTest, ExistsFindsFilesAndFoldersUnderShiftJisFolders) {
  // The folder name ends in byte 0x5C as the second half of ソ. Code that took it for a trailing
  // separator would lose half the character, so the name is tried both as it is and with a real
  // backslash added.
  std::string sjisFolder = os::Utf8ToCp932(folder_.Path() + "/ソ").value();
  ASSERT_TRUE(os::FileSystem::MakeDirectories(folder_ / "ソ"));
  ASSERT_TRUE(HostFiles::Write(folder_ / "ソ/Save01.dat", std::vector<uint8_t>{1}));
  EXPECT_TRUE(EasyFile::Exists(sjisFolder, "save01.DAT"));
  EXPECT_TRUE(EasyFile::Exists(sjisFolder + "\\", "*.dat"));
  EXPECT_TRUE(EasyFile::Exists(folder_.Path(), os::Utf8ToCp932("ソ").value()));
  EXPECT_FALSE(EasyFile::Exists(sjisFolder, "save02.dat"));

  FileFinder finder;
  // The pattern matches one file and gives no "." or ".." entries. IsDone is already true while
  // that match is still held, so a loop must use the current find data before it tests for the
  // end.
  ASSERT_TRUE(finder.FindFirst(sjisFolder + "\\*"));
  EXPECT_EQ(finder.GetFindData().name, "Save01.dat");
  EXPECT_TRUE(finder.IsDone());
  EXPECT_FALSE(finder.FindNext());
  EXPECT_TRUE(finder.IsDone());
}

TEST_F(EasyFileTest, BufferSavesItsBytes) {
  Buffer buffer;
  // The error code follows the latest call: no memory yet, then a target folder that does not
  // exist, then 0 again after a successful save.
  EXPECT_FALSE(buffer.SaveToFile(Path("buffer.bin")));
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kPointerNull);
  ASSERT_TRUE(buffer.Create(3));
  buffer.GetPointer()[2] = 7;
  EXPECT_FALSE(buffer.SaveToFile(Path("missing/buffer.bin")));
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kOpenFailed);
  ASSERT_TRUE(buffer.SaveToFile(Path("buffer.bin")));
  EXPECT_EQ(buffer.error.GetCode(), 0);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(HostFiles::Read(Path("buffer.bin"), &saved));
  // Only the last byte was written, so the leading zeros show that Create clears the memory.
  EXPECT_EQ(saved, (std::vector<uint8_t>{0, 0, 7}));
}

}  // namespace
