#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/File.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/PackWriter.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

using kvr::tools::HostFiles;
using kvr::tools::PackWriter;

std::string Text(const File& file) {
  return std::string(reinterpret_cast<const char*>(file.GetData()),
                     static_cast<size_t>(file.GetDataSize()));
}

// An archive written by the packer in a fresh folder.
class ArchiveFixture : public ::testing::Test {
 protected:
  std::string WriteArchive(const PackWriter& writer, const std::string& name = "data.pak") {
    std::string path = folder_ / name;
    EXPECT_TRUE(writer.Write(path));
    return path;
  }
  std::string WriteBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = folder_ / name;
    EXPECT_TRUE(HostFiles::Write(path, bytes));
    return path;
  }

  TempFolder folder_;
};

TEST_F(ArchiveFixture, LoadsEntriesByNameIndexAndEntry) {
  PackWriter writer;
  ASSERT_TRUE(writer.Add("bg01.bmp", Bytes("first")));
  ASSERT_TRUE(writer.Add("BG01.BMP", Bytes("second")));
  ASSERT_TRUE(writer.Add("packed.txt", Bytes(std::string(1000, 'x')), /*compress=*/true));
  std::string archive = WriteArchive(writer);

  File file;
  ASSERT_TRUE(file.LoadByName(archive, "Bg01.Bmp", true));
  EXPECT_EQ(Text(file), "first");  // the first match wins
  EXPECT_FALSE(file.LoadByName(archive, "bg01", true));
  EXPECT_EQ(file.GetData(), nullptr);
  EXPECT_EQ(file.error.GetCode(), ErrorCode::kLoadFailed);

  ASSERT_TRUE(file.LoadByIndex(archive, 2, true));
  EXPECT_EQ(Text(file), std::string(1000, 'x'));
  ASSERT_TRUE(file.LoadByIndex(archive, 2, false));
  EXPECT_EQ(Text(file).substr(0, 4), "ZLC3");
  EXPECT_FALSE(file.LoadByIndex(archive, 3, true));
  EXPECT_FALSE(file.LoadByIndex(archive, -1, true));
  EXPECT_EQ(file.GetEntryCount(archive), 3);

  ASSERT_TRUE(file.FindEntry(archive, "BG01.BMP"));
  PackEntry entry = file.GetCurrentEntry();
  File other;
  LoadRequest request;
  request.archive = archive;
  request.entry = &entry;
  ASSERT_TRUE(other.Load(request));
  EXPECT_EQ(Text(other), "first");
}

TEST_F(ArchiveFixture, PlainFilesLoadThroughGamePaths) {
  std::string path = WriteBytes(Bytes(""), "Empty.DAT");
  (void)path;
  File file;
  std::string gamePath = folder_.Path() + "\\empty.dat";
  ASSERT_TRUE(file.LoadFile(gamePath, true));
  EXPECT_EQ(file.GetDataSize(), 0);
  EXPECT_NE(file.GetData(), nullptr);
  EXPECT_FALSE(file.LoadFile(folder_.Path(), false));  // a directory is not a file
}

}  // namespace
