#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "tests/support/TempFolder.h"
#include "tools/DataFileTool.h"
#include "tools/HostFiles.h"
#include "tools/PackTool.h"
#include "tools/PackWriter.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::DataFileTool;
using kvr::tools::HostFiles;
using kvr::tools::PackTool;
using kvr::tools::PackWriter;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

void Put(const std::string& path, std::string_view text) {
  ASSERT_TRUE(os::FileSystem::MakeDirectories(fs::path(path).parent_path().string()));
  ASSERT_TRUE(HostFiles::Write(path, Bytes(text)));
}

std::vector<std::string> Files(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PackToolTest, FoldersWithShiftJisNamesRoundTrip) {
  for (bool compress : {false, true}) {
    TempFolder folder;
    Put(folder / "in/ソ表.txt", "trail bytes 5C");
    Put(folder / "in/BG/Bg01.BMP", std::string(3000, 'b'));
    Put(folder / "in/empty.dat", "");
    std::vector<PackTool::Input> inputs;
    std::string why;
    ASSERT_TRUE(PackTool::CollectInputs({folder / "in"}, &inputs, &why)) << why;
    ASSERT_TRUE(PackTool::Create(folder / "out.pak", inputs, compress, &why)) << why;

    std::vector<PackEntry> entries;
    ASSERT_TRUE(PackTool::List(folder / "out.pak", &entries, &why)) << why;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name(), "BG\\Bg01.BMP");
    EXPECT_EQ(entries[2].Name(), os::Utf8ToCp932("ソ表.txt").value());  // stored as CP932

    ASSERT_TRUE(PackTool::Extract(folder / "out.pak", folder / "back", true, &why)) << why;
    EXPECT_EQ(Files(folder / "back"), Files(folder / "in"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(HostFiles::Read(folder / "back/BG/Bg01.BMP", &bytes));
    EXPECT_EQ(bytes, Bytes(std::string(3000, 'b')));
  }
}

TEST(PackToolTest, ExtractRefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"..\\evil.txt", "\\abs.txt", "a\\..\\..\\x", "c:x"}) {
    TempFolder folder;
    PackWriter writer;
    ASSERT_TRUE(writer.Add(name, Bytes("x")));
    ASSERT_TRUE(writer.Write(folder / "bad.pak"));
    std::string why;
    EXPECT_FALSE(PackTool::Extract(folder / "bad.pak", folder / "out", true, &why)) << name;
    EXPECT_FALSE(fs::exists(folder / "evil.txt"));
  }
}

TEST(PackToolTest, NamesMustFitTheDirectory) {
  TempFolder folder;
  Put(folder / (std::string(56, 'n')), "x");
  std::vector<PackTool::Input> inputs;
  std::string why;
  EXPECT_FALSE(PackTool::CollectInputs({folder / std::string(56, 'n')}, &inputs, &why));
  PackWriter writer;
  EXPECT_FALSE(writer.Add(std::string(56, 'n'), Bytes("x")));
  EXPECT_FALSE(writer.Add("", Bytes("x")));
  EXPECT_TRUE(writer.Add(std::string(55, 'n'), Bytes("x")));
}

TEST(DataFileToolTest, ContainersAndScrambledImagesRoundTrip) {
  const std::vector<uint8_t> body = Bytes("global data body, long enough for several groups");
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t kind : {0, 1, 2, 9}) {
      std::vector<uint8_t> image = DataFileTool::Scramble(body, row, kind);
      ASSERT_EQ(image.size(), body.size() + 4);
      EXPECT_NE(std::vector<uint8_t>(image.begin() + 4, image.end()), body);
      std::vector<uint8_t> back;
      ASSERT_TRUE(DataFileTool::Unscramble(image, &back));
      EXPECT_EQ(back, body);
    }
  }
  EXPECT_TRUE(DataFileTool::Scramble(body, 8, 0).empty());
  std::vector<uint8_t> out;
  EXPECT_FALSE(DataFileTool::Unscramble(Bytes("ab"), &out));
  ASSERT_TRUE(DataFileTool::Uncompress(DataFileTool::Compress(body), &out));
  EXPECT_EQ(out, body);
  EXPECT_FALSE(DataFileTool::Uncompress(Bytes("ZLC3\x01"), &out));
}

}  // namespace
