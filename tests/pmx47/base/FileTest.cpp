/*
 * Checks loading from pack archives and plain files into memory, using archives that PackWriter
 * builds in a temporary folder. An archive is a 4-byte count, fixed-size directory records and
 * then the data, and several tests alter those bytes on purpose. File picks an entry by name,
 * index or directory record, optionally unpacks it, and holds the result until the next load, a
 * detach or Free. A failed load leaves no data behind and sets an error code.
 */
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

// The length comes from the data size, so zero bytes inside the data are kept.
std::string Text(const File& file) {
  return std::string(reinterpret_cast<const char*>(file.GetData()),
                     static_cast<size_t>(file.GetDataSize()));
}

// An archive written by the packer in a fresh folder.
class ArchiveFixture : public ::testing::Test {
 protected:
  std::string WriteArchive(const PackWriter& writer, const std::string& name = "data.pak") {
    std::string path = folder_ / name;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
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
  // A name without its extension is no match. The data of the load before is dropped too, so a
  // caller cannot mistake it for the new result.
  EXPECT_FALSE(file.LoadByName(archive, "bg01", true));
  EXPECT_EQ(file.GetData(), nullptr);
  EXPECT_EQ(file.error.GetCode(), ErrorCode::kLoadFailed);

  ASSERT_TRUE(file.LoadByIndex(archive, 2, true));
  EXPECT_EQ(Text(file), std::string(1000, 'x'));
  // Without unpacking, the stored bytes are returned, which begin with the compression mark.
  ASSERT_TRUE(file.LoadByIndex(archive, 2, false));
  EXPECT_EQ(Text(file).substr(0, 4), "ZLC3");
  EXPECT_FALSE(file.LoadByIndex(archive, 3, true));
  EXPECT_FALSE(file.LoadByIndex(archive, -1, true));
  EXPECT_EQ(file.GetEntryCount(archive), 3);

  ASSERT_TRUE(file.FindEntry(archive, "BG01.BMP"));
  // The record is copied into a local variable, and the request only points to it, so the variable
  // must outlive the call. The second File then needs no name or index to find the data.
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
  // An empty file is a successful load, and the pointer that is not null tells it from a failure.
  EXPECT_NE(file.GetData(), nullptr);
  EXPECT_FALSE(file.LoadFile(folder_.Path(), false));  // a directory is not a file
}

// The bytes of an archive built by the packer, with one directory record replaced.
std::vector<uint8_t> WithRecord(std::vector<uint8_t> archive, size_t index,
                                void (*change)(PackEntry&)) {
  // Records start after the 4-byte count. The archive is taken by value, so the caller's bytes
  // stay intact, and the index must name an existing record because nothing checks it here.
  uint8_t* record = archive.data() + 4 + index * PackEntry::kRecordSize;
  PackEntry entry = PackEntry::FromBytes(record);
  change(entry);
  entry.ToBytes(record);
  return archive;
}

std::vector<uint8_t> WithCount(std::vector<uint8_t> archive, uint32_t count) {
  ByteCursor::StoreU32(count, archive.data());
  return archive;
}

// Three entries: "first.txt", a 55-byte name, "packed.txt" as ZLC3.
std::vector<uint8_t> ThreeEntries() {
  PackWriter writer;
  EXPECT_TRUE(writer.Add("first.txt", Bytes("one")));
  // 55 bytes is the longest usable name: the record's last name byte, at index 55, is needed for
  // the terminator.
  EXPECT_TRUE(writer.Add(std::string(55, 'N'), Bytes("long name")));
  EXPECT_TRUE(writer.Add("packed.txt", Bytes(std::string(64, 'p')), /*compress=*/true));
  return writer.Build();
}

// One damaged archive with the results expected from it. The codes are compared only after a load
// that is expected to fail, so they are 0 where the load succeeds.
struct HostileCase {
  const char* what;
  std::vector<uint8_t> archive;
  int32_t entryCount;
  const char* name;  // looked up with unpacking
  bool nameLoads;
  int32_t index;  // loaded with unpacking
  bool indexLoads;
  int32_t nameCode;   // error code after a failed name load
  int32_t indexCode;  // error code after a failed index load
};

TEST_F(ArchiveFixture, DamagedArchivesFailWithACode) {
  std::vector<uint8_t> base = ThreeEntries();
  std::vector<uint8_t> cutDirectory = base;
  // Keeps the count, two whole records and ten bytes of the third, while the count still says
  // three.
  cutDirectory.resize(4 + 2 * PackEntry::kRecordSize + 10);
  std::vector<uint8_t> cutData = base;
  // Only the last entry loses bytes, so the entries before it must still load.
  cutData.resize(cutData.size() - 3);
  std::vector<uint8_t> tiny = base;
  tiny.resize(3);
  constexpr int32_t kArea = ErrorCode::kAreaCheckError;
  constexpr int32_t kLoad = ErrorCode::kLoadFailed;
  // The stored count is reported as it is, so 5 stays 5, but a negative one becomes 0. An offset
  // of 0xFFFFFFFF plus the size 3 would wrap to 2 in 32 bits and look valid, so the range check
  // must not wrap. A name that fills its field without a terminator matches nothing, even when the
  // same 56 characters are asked for, yet its entry still loads by index.
  const HostileCase cases[] = {
      {"intact", base, 3, "PACKED.TXT", true, 1, true, 0, 0},
      {"count beyond the directory", WithCount(base, 5), 5, "missing", false, 3, false, kArea,
       kArea},
      {"directory cut short", cutDirectory, 3, "missing", false, 2, false, kArea, kArea},
      {"last entry's data cut short", cutData, 3, "packed.txt", false, 0, true, kArea, 0},
      {"file shorter than the count", tiny, 0, "first.txt", false, 0, false, kLoad, kArea},
      {"negative count", WithCount(base, 0xFFFFFFFFu), 0, "first.txt", false, 0, false, kLoad,
       kArea},
      {"size beyond the file", WithRecord(base, 0, [](PackEntry& e) { e.size = 0x7FFFFFF0u; }), 3,
       "first.txt", false, 1, true, kArea, 0},
      {"offset at the top", WithRecord(base, 0, [](PackEntry& e) { e.offset = 0xFFFFFFFFu; }), 3,
       "first.txt", false, 1, true, kArea, 0},
      {"unterminated name", WithRecord(base, 1, [](PackEntry& e) { e.name[55] = 'N'; }), 3,
       "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", false, 1, true, kLoad, 0},
      {"ZLC3 entry of 5 bytes", WithRecord(base, 2, [](PackEntry& e) { e.size = 5; }), 3,
       "packed.txt", false, 0, true, kLoad, 0},
  };

  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same path, so the results also depend on a changed archive being
    // read afresh.
    std::string archive = WriteBytes(c.archive, "hostile.pak");
    File file;
    EXPECT_EQ(file.GetEntryCount(archive), c.entryCount);
    EXPECT_EQ(file.LoadByName(archive, c.name, true), c.nameLoads);
    if (!c.nameLoads) {
      EXPECT_EQ(file.GetData(), nullptr);
      EXPECT_EQ(file.error.GetCode(), c.nameCode);
    }
    // The same File is used after the name lookup, so a failure there must not spoil this load.
    EXPECT_EQ(file.LoadByIndex(archive, c.index, true), c.indexLoads);
    if (!c.indexLoads) {
      EXPECT_EQ(file.GetData(), nullptr);
      EXPECT_EQ(file.error.GetCode(), c.indexCode);
    }
  }
}

TEST_F(ArchiveFixture, NamesCompareByteWiseWithAsciiCaseFolded) {
  PackWriter writer;
  ASSERT_TRUE(writer.Add(std::string(55, 'n'), Bytes("55")));
  ASSERT_TRUE(writer.Add("\x82\x61.bmp", Bytes("double-byte, lower trail")));
  ASSERT_TRUE(writer.Add(os::Utf8ToCp932("ソ表.txt").value(), Bytes("trail 5C")));
  std::string archive = WriteArchive(writer);
  File file;
  EXPECT_TRUE(file.LoadByName(archive, std::string(55, 'N'), false));
  // A name of 56 characters must not be cut to 55 and then match the stored one.
  EXPECT_FALSE(file.LoadByName(archive, std::string(56, 'N'), false));
  // The trail byte 0x41 folds like the letter it equals.
  ASSERT_TRUE(file.LoadByName(archive, "\x82\x41.BMP", false));
  EXPECT_EQ(Text(file), "double-byte, lower trail");
  ASSERT_TRUE(file.LoadByName(archive, os::Utf8ToCp932("ソ表.TXT").value(), false));
  EXPECT_EQ(Text(file), "trail 5C");
  // The stored name goes on with ".txt", and a matching beginning is not enough.
  EXPECT_FALSE(file.LoadByName(archive, os::Utf8ToCp932("ソ表").value(), false));
}

TEST_F(ArchiveFixture, RewrittenArchivesAreReadAgain) {
  PackWriter first;
  ASSERT_TRUE(first.Add("a.txt", Bytes("one")));
  PackWriter second;
  ASSERT_TRUE(second.Add("b.txt", Bytes("two")));
  std::string archive = WriteArchive(first);
  // One File serves both archives, so directory data it may have kept from the first must not
  // answer for the second.
  File file;
  ASSERT_TRUE(file.LoadByName(archive, "a.txt", false));
  // Same size, same folder entry, rewritten in place within the same clock tick.
  ASSERT_TRUE(HostFiles::Write(archive, second.Build()));
  EXPECT_FALSE(file.LoadByName(archive, "a.txt", false));
  ASSERT_TRUE(file.LoadByName(archive, "b.txt", false));
  EXPECT_EQ(Text(file), "two");
}

TEST_F(ArchiveFixture, RequestsDispatchAndDataCanBeDetached) {
  PackWriter writer;
  ASSERT_TRUE(writer.Add("Data.BIN", Bytes("entry")));
  std::string archive = WriteArchive(writer);
  std::string plain = WriteBytes(Bytes("plain"), "plain.txt");

  File file;
  file.SetExtra(3);
  // The fields are name, archive, index, entry and unpacking. An index of -1 with no entry selects
  // by name.
  LoadRequest byName{"data.bin", archive, -1, nullptr, true};
  ASSERT_TRUE(file.Load(byName));
  EXPECT_EQ(Text(file), "entry");
  // The entry has five bytes, so these are the three after its end. They must be readable and
  // zero, although the data size does not count them.
  EXPECT_EQ(file.GetData()[5] | file.GetData()[6] | file.GetData()[7], 0);

  LoadRequest plainFile{plain, "", -1, nullptr, true};
  ASSERT_TRUE(file.Load(plainFile));
  EXPECT_EQ(Text(file), "plain");

  // An index without an archive is an error and is not treated as a plain file of that name.
  LoadRequest indexWithoutArchive{"data.bin", "", 0, nullptr, true};
  EXPECT_FALSE(file.Load(indexWithoutArchive));
  EXPECT_EQ(file.GetData(), nullptr);

  ASSERT_TRUE(file.LoadFile(plain, false));
  // Ownership passes to the caller, so File forgets the pointer and the bytes stay valid through
  // later calls on it.
  std::unique_ptr<uint8_t[]> taken = file.DetachData();
  EXPECT_EQ(file.GetData(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(taken.get()), 5), "plain");
  EXPECT_TRUE(file.Exists(plain));
  EXPECT_FALSE(file.Exists(folder_.Path()));
  file.Free();
  EXPECT_EQ(file.GetExtra(), 0);
}

TEST_F(ArchiveFixture, StreamingDirectoryReadsMatchTheIndex) {
  std::string archive = WriteBytes(ThreeEntries(), "three.pak");
  File file;
  ASSERT_TRUE(file.OpenArchive(archive, true));
  EXPECT_EQ(file.GetCount(), 3);
  std::vector<std::string> names;
  while (file.ReadNextEntry()) names.emplace_back(file.GetCurrentEntry().Name());
  file.Close();
  EXPECT_EQ(names, (std::vector<std::string>{"first.txt", std::string(55, 'N'), "packed.txt"}));
  // Opening again starts at the first record. ReadData loads the entry that ReadNextEntry made
  // current, so it has to follow that call.
  ASSERT_TRUE(file.OpenArchive(archive, true));
  ASSERT_TRUE(file.ReadNextEntry());
  ASSERT_TRUE(file.ReadData(false));
  EXPECT_EQ(Text(file), "one");
}

}  // namespace
