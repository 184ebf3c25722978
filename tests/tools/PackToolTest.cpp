/*
 * Exercises the pack archive and data file tools on real files, each case in a temporary folder of
 * its own. Accepted input goes round trip: files are collected, packed, listed and extracted, or
 * bytes are scrambled and compressed and then restored, and the result is compared with the start.
 * Input to be refused is built with PackWriter, or byte by byte where the directory itself must be
 * wrong. Those tests check the returned false and often the text in why, and also that nothing was
 * written or listed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "tests/support/TempFolder.h"
#include "tools/ByteWriter.h"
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

// A plain literal is taken up to its first zero byte.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A failed ASSERT leaves just this helper: the test is marked as failed but runs on without the
// file.
void Put(const std::string& path, std::string_view text) {
  ASSERT_TRUE(os::FileSystem::MakeDirectories(fs::path(path).parent_path().string()));
  ASSERT_TRUE(HostFiles::Write(path, Bytes(text)));
}

// Paths are relative to root and sorted, since directory iteration has no fixed order; two trees
// can then be compared directly. Empty folders do not show.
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
    // In CP932 the first character is the bytes 83 5C, and 5C is also the backslash that separates
    // folders in archive names. Code that splits names bytewise would break this one apart.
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
    // Names are relative to the folder given, so "in" is not part of them.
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
  // One step up, an absolute path, a path that goes down one folder and up two, and a drive
  // prefix. The writer takes them all, so the refusal has to come from Extract.
  for (const char* name : {"..\\evil.txt", "\\abs.txt", "a\\..\\..\\x", "c:x"}) {
    TempFolder folder;
    PackWriter writer;
    ASSERT_TRUE(writer.Add(name, Bytes("x")));
    ASSERT_TRUE(writer.Write(folder / "bad.pak"));
    std::string why;
    EXPECT_FALSE(PackTool::Extract(folder / "bad.pak", folder / "out", true, &why)) << name;
    // The first name would land here, beside "out".
    EXPECT_FALSE(fs::exists(folder / "evil.txt"));
  }
}

TEST(PackToolTest, ExtractChecksEveryNameBeforeWritingAny) {
  TempFolder folder;
  PackWriter writer;
  // The good entry comes first on purpose: an extractor that checks names as it writes would have
  // created it before meeting the bad one.
  ASSERT_TRUE(writer.Add("good.txt", Bytes("x")));
  ASSERT_TRUE(writer.Add("..\\evil.txt", Bytes("x")));
  ASSERT_TRUE(writer.Write(folder / "bad.pak"));
  std::string why;
  EXPECT_FALSE(PackTool::Extract(folder / "bad.pak", folder / "out", true, &why));
  EXPECT_NE(why.find("leaves the folder"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(folder / "out/good.txt"));
}

TEST(PackToolTest, ExtractFollowsNoLinkOutOfTheFolder) {
  const struct {
    const char* entry;
    std::string link;     // made below the target folder...
    std::string pointee;  // ...pointing to this, outside it
  } cases[] = {
      {"sub\\x.txt", "sub", "outside"},     // a folder in the way
      {"a.txt", "a.txt", "outside/a.txt"},  // the file itself
  };
  for (const auto& c : cases) {
    TempFolder folder;
    // Makes the outside folder exist with known content, so that a file written through a link
    // shows up as an extra name. In the second case the link's target does not exist, and
    // following it would create a.txt.
    Put(folder / "outside/keep", "");
    fs::create_directories(folder / "out");
    fs::create_symlink(folder / c.pointee, folder / ("out/" + c.link));
    PackWriter writer;
    ASSERT_TRUE(writer.Add("first.txt", Bytes("x")));
    ASSERT_TRUE(writer.Add(c.entry, Bytes("escaped")));
    ASSERT_TRUE(writer.Write(folder / "a.pak"));
    std::string why;
    EXPECT_FALSE(PackTool::Extract(folder / "a.pak", folder / "out", true, &why)) << c.entry;
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(Files(folder / "outside"), std::vector<std::string>{"keep"}) << c.entry;
    // The entry ahead of the link must not be written either: links are looked for before the
    // first write.
    EXPECT_FALSE(fs::exists(folder / "out/first.txt"));
  }
}

TEST(PackToolTest, AnArchiveMadeAgainInsideTheFolderItPacksLeavesItselfOut) {
  TempFolder folder;
  Put(folder / "in/a.txt", "a");
  // The second run finds the first archive in the folder, and is also given it by name.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> paths = {folder / "in"};
    if (run == 1) paths.push_back(folder / "in/data.pak");
    std::vector<PackTool::Input> inputs;
    std::string why;
    // The last argument names the archive to be written, which must be left out whether the folder
    // walk or the explicit path leads to it. In the second run both do, and a.txt stays the single
    // entry.
    ASSERT_TRUE(PackTool::CollectInputs(paths, &inputs, &why, folder / "in/data.pak")) << why;
    ASSERT_TRUE(PackTool::Create(folder / "in/data.pak", inputs, false, &why)) << why;
    std::vector<PackEntry> entries;
    ASSERT_TRUE(PackTool::List(folder / "in/data.pak", &entries, &why)) << why;
    ASSERT_EQ(entries.size(), 1u) << "run " << run;
    EXPECT_EQ(entries[0].Name(), "a.txt");
  }
}

// A file that is not a pack archive is refused before anything is listed, and the refusal says
// which part of the directory does not hold.
TEST(PackToolTest, ListChecksTheDirectoryBeforeListingAnything) {
  // count, then records of offset | size | 56-byte name, then data
  const auto archive = [](int32_t count,
                          std::vector<std::tuple<uint32_t, uint32_t, std::string>> records,
                          size_t dataBytes) {
    kvr::tools::ByteWriter out;
    out.Int32(count);
    for (const auto& [offset, size, name] : records) {
      out.Int32(static_cast<int32_t>(offset));
      out.Int32(static_cast<int32_t>(size));
      out.Bytes(name);
      // A name of 56 bytes leaves no room for a zero, which makes the name without an end. A
      // longer one must not be passed, as the subtraction would wrap around.
      out.Zeros(PackEntry::kNameSize - name.size());
    }
    out.Zeros(dataBytes);
    const std::vector<uint8_t> bytes = out.Take();
    return std::string(bytes.begin(), bytes.end());
  };
  // With one record the directory takes 4 + 64 = 68 bytes, so data starts at 68. Size 10 there
  // needs bytes 68 to 77, but 9 data bytes end at 76. The text case reads "# ju" as a
  // little-endian count: 0x756A2023 is 1969889315.
  const struct {
    const char* name;
    std::string bytes;
    const char* said;  // null: an archive
  } cases[] = {
      {"text", "# just some text that is long enough to hold a count and more\n",
       "its first 4 bytes count 1969889315 entries"},
      {"three bytes", "abc", "shorter than an archive's entry count"},
      {"negative count", archive(-1, {}, 0), "count -1 entries"},
      {"name without an end", archive(1, {{68, 0, std::string(56, 'n')}}, 0),
       "directory record 0 (byte 4) has a name without an end"},
      {"entry past the end", archive(1, {{68, 10, "a.txt"}}, 9),
       "directory record 0 ('a.txt') lies outside the data (bytes 68 to 77)"},
      {"entry inside the directory", archive(1, {{8, 1, "a.txt"}}, 1), "lies outside the data"},
      {"empty archive", archive(0, {}, 0), nullptr},
      {"one entry", archive(1, {{68, 3, "a.txt"}}, 3), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Put(folder / "in.pak", c.bytes);
    std::vector<PackEntry> entries;
    std::string why;
    const bool listed = PackTool::List(folder / "in.pak", &entries, &why);
    if (c.said == nullptr) {
      EXPECT_TRUE(listed) << why;
      continue;
    }
    EXPECT_FALSE(listed);
    // A refusal must not leave a partly filled list.
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(why.find("in.pak: not a pack archive: "), std::string::npos) << why;
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}

TEST(PackToolTest, NamesMustFitTheDirectory) {
  TempFolder folder;
  // The file really exists, so the refusal below is due to its name and not to a missing file. 55
  // bytes is the longest name, as one of the 56 is kept for the closing zero.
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
      // Skips the 4 bytes put in front, so the body itself must have changed. The 48-byte body
      // makes an image of 52.
      EXPECT_NE(std::vector<uint8_t>(image.begin() + 4, image.end()), body);
      std::vector<uint8_t> back;
      // Neither row nor kind is passed back in: the image alone has to be enough to undo the
      // scrambling.
      ASSERT_TRUE(DataFileTool::Unscramble(image, &back));
      EXPECT_EQ(back, body);
    }
  }
  // Rows run from 0 to 7; the next one is answered with an empty image.
  EXPECT_TRUE(DataFileTool::Scramble(body, 8, 0).empty());
  std::vector<uint8_t> out;
  // Two bytes cannot even hold the 4 that stand before the body.
  EXPECT_FALSE(DataFileTool::Unscramble(Bytes("ab"), &out));
  ASSERT_TRUE(DataFileTool::Uncompress(DataFileTool::Compress(body), &out));
  EXPECT_EQ(out, body);
  EXPECT_FALSE(DataFileTool::Uncompress(Bytes("ZLC3\x01"), &out));
}

}  // namespace
