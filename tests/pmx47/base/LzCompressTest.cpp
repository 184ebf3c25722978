/*
 * Checks LzCompress on zlib streams in memory, on container headers and on whole files. A
 * container is an eight-byte header, four bytes of magic and then the stated unpacked size,
 * followed by the stream. DataFileTool builds the containers, which the tests then use as they are
 * or alter. The size getters describe the latest call on the object, so they are read straight
 * after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/LzCompress.h"
#include "tests/support/TempFolder.h"
#include "tools/DataFileTool.h"
#include "tools/HostFiles.h"

namespace {

using kvr::tools::DataFileTool;
using kvr::tools::HostFiles;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A container whose header states another size than its stream holds.
std::vector<uint8_t> WithStatedSize(std::vector<uint8_t> container, uint32_t stated) {
  // The size field starts at byte 4, after the magic. The container is passed by value, so the
  // caller's bytes stay unchanged.
  ByteCursor::StoreU32(stated, container.data() + 4);
  return container;
}

TEST(LzCompressTest, UncompressHonoursTheStatedSize) {
  const std::vector<uint8_t> text = Bytes(std::string(500, 'a') + "tail");
  const std::vector<uint8_t> container = DataFileTool::Compress(text);
  const uint8_t* stream = container.data() + LzCompress::kHeaderSize;
  const size_t length = container.size() - LzCompress::kHeaderSize;
  LzCompress lz;

  auto exact = lz.Uncompress(stream, length, static_cast<uint32_t>(text.size()), 2);
  ASSERT_TRUE(exact);
  EXPECT_EQ(std::vector<uint8_t>(exact.get(), exact.get() + text.size()), text);
  EXPECT_EQ(exact[text.size()], 0);
  EXPECT_EQ(lz.GetUnpackedSize(), static_cast<int32_t>(text.size()));

  // The text is 504 bytes long, so a stated 503 is too small, and the call returns null rather
  // than a shortened text.
  EXPECT_FALSE(lz.Uncompress(stream, length, static_cast<uint32_t>(text.size() - 1)));

  // Stating too much is accepted: with 512, the unpacked size is still 504 and bytes 504 to 511
  // are zero. GetPackedSize then gives the stated 512, not the length of the stream.
  auto longer = lz.Uncompress(stream, length, static_cast<uint32_t>(text.size() + 8));
  ASSERT_TRUE(longer);
  EXPECT_EQ(lz.GetUnpackedSize(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(lz.GetPackedSize(), static_cast<int32_t>(text.size() + 8));
  for (size_t i = text.size(); i < text.size() + 8; ++i) EXPECT_EQ(longer[i], 0);

  EXPECT_FALSE(lz.Uncompress(text.data(), text.size(), 100));  // not a zlib stream
}

TEST(LzCompressTest, HeadersAreCheckedAgainstTheData) {
  const std::vector<uint8_t> container = DataFileTool::Compress(Bytes("some text"));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool valid;
  };
  std::vector<uint8_t> shortContainer = container;
  shortContainer.resize(7);
  // Deflate cannot expand data by more than about 1032 times, so a stated size one above that
  // product is refused. 0x80000000 is one more than an int32_t size can hold.
  const Case cases[] = {
      {"whole container", container, true},
      {"magic only", Bytes("ZLC3"), false},
      {"7 bytes", shortContainer, false},
      {"three bytes of magic", Bytes("ZLC4\x09\0\0\0"), false},
      {"stated size beyond any stream of this length",
       WithStatedSize(container, static_cast<uint32_t>((container.size() - 8) * 1032 + 1)), false},
      {"stated size above 2 GiB", WithStatedSize(container, 0x80000000u), false},
  };
  for (const Case& c : cases) {
    uint32_t stated = 0;
    EXPECT_EQ(LzCompress::CheckHeader(c.bytes.data(), c.bytes.size(), &stated), c.valid) << c.what;
  }
}

TEST(LzCompressTest, CompressHandlesEmptyAndIncompressibleData) {
  LzCompress lz;
  // Null data is accepted with length 0, and the result is not empty because a zlib stream carries
  // its own header and checksum.
  auto empty = lz.Compress(nullptr, 0, 9);
  ASSERT_TRUE(empty);
  EXPECT_GT(lz.GetPackedSize(), 0);
  std::vector<uint8_t> noise(4096);
  // The fixed seed gives the same noise on every run; deflate cannot shrink it, so the output
  // needs more room than the 4096 input bytes.
  uint32_t state = 12345;
  for (uint8_t& byte : noise)
    byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
  ASSERT_TRUE(lz.Compress(noise.data(), noise.size(), 9));
  EXPECT_GT(lz.GetPackedSize(), static_cast<int32_t>(noise.size()));
}

TEST(LzCompressTest, FileToolsRoundTripAndIgnoreTheMagic) {
  TempFolder folder;
  ASSERT_TRUE(HostFiles::Write(folder / "empty.bin", std::vector<uint8_t>{}));
  LzCompress lz;
  ASSERT_TRUE(lz.CompressFile(folder / "empty.bin", folder / "empty.zlc", 9));
  ASSERT_TRUE(lz.UncompressFile(folder / "empty.zlc", folder / "empty.out"));
  // Starts with one byte in it, so the check below proves that Read emptied it.
  std::vector<uint8_t> out = {1};
  ASSERT_TRUE(HostFiles::Read(folder / "empty.out", &out));
  EXPECT_TRUE(out.empty());

  std::vector<uint8_t> container = DataFileTool::Compress(Bytes("renamed magic"));
  container[0] = 'X';
  ASSERT_TRUE(HostFiles::Write(folder / "odd.zlc", container));
  ASSERT_TRUE(lz.UncompressFile(folder / "odd.zlc", folder / "odd.out"));
  ASSERT_TRUE(HostFiles::Read(folder / "odd.out", &out));
  EXPECT_EQ(out, Bytes("renamed magic"));

  // Seven bytes are one short of a header.
  ASSERT_TRUE(HostFiles::Write(folder / "short.zlc", Bytes("ZLC3abc")));
  EXPECT_FALSE(lz.UncompressFile(folder / "short.zlc", folder / "short.out"));
  EXPECT_FALSE(lz.UncompressFile(folder / "missing.zlc", folder / "missing.out"));
}

}  // namespace
