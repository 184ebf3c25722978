// The reader of the text part of a message-text statement.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ImageCursor.h"
#include "engine/script/TextLineRecord.h"

namespace {

// Builds text records byte by byte and checks that the reader takes exactly one record and refuses
// damaged ones. The builder's calls return the builder itself, so one chain writes the data in the
// order of reading: head, three-word entries, texts.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& I32(int32_t v) {
    // Low byte first: 0x64636261 becomes 61 62 63 64, the letters "abcd".
    for (int s = 0; s < 32; s += 8)
      data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    return *this;
  }
  Bytes& Text(const std::string& t) {
    data.insert(data.end(), t.begin(), t.end());
    // The lengths in the head leave the terminator out: "v.ogg" has length 5 and takes 6 bytes.
    data.push_back(0);
    return *this;
  }
};

// The record's head: the four words, the entry count and the two text lengths.
Bytes Head(int32_t entries, int32_t length1, int32_t length2) {
  Bytes b;
  b.I32(3).I32(1).I32(77).I32(120).I32(entries).I32(length1).I32(length2);
  return b;
}

TEST(TextLineRecordTest, ReadsWordsEntriesAndTextsAndStopsBehindTheRecord) {
  Bytes b = Head(2, 5, 0);
  b.I32(7).I32(0).I32(0x000000'41).I32(10).I32(0).I32(0);  // 'A', then the line's end
  b.Text("v.ogg").I32(0x12345678);                         // the next item of the statement
  ImageCursor c(b.data);
  TextLineRecord r;
  ASSERT_TRUE(r.Read(c));
  EXPECT_EQ(r.VoiceCharacter(), 3);
  EXPECT_EQ(r.SpeakerCharacter(), 1);
  EXPECT_EQ(r.Extra(), 77);
  EXPECT_EQ(r.VoiceNumber(), 120);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].Kind(), 7);
  EXPECT_EQ(r.entries[0].Text(), "A");
  EXPECT_EQ(r.CharacterText(), "A");
  EXPECT_EQ(r.VoiceName(), "v.ogg");
  EXPECT_EQ(r.VoiceArchive(), "");
  int32_t next = 0;
  // The second length is 0 and has no bytes, not even a terminator, so this word follows the first
  // text at once.
  ASSERT_TRUE(c.ReadI32(next));
  EXPECT_EQ(next, 0x12345678);
}

TEST(TextLineRecordTest, CountsAndLengthsBeyondTheDataAreDamage) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
  };
  // Length 4 fails on four bytes because the terminator must follow as a fifth; 0x7FFFFFFF plus a
  // terminator no longer fits a signed 32-bit count.
  const Case cases[] = {
      {"entry count beyond the data", Head(1000, 0, 0).I32(10).I32(0).I32(0), false},
      {"negative entry count", Head(-1, 0, 0), false},
      {"entry cut short", Head(1, 0, 0).I32(10).I32(0), false},
      {"text longer than the data", Head(0, 400, 0).Text("short"), false},
      {"text without its terminator", Head(0, 4, 0).I32(0x64636261), false},
      {"huge second length", Head(0, 1, 0x7FFFFFFF).Text("a").Text("b"), false},
      {"lengths of zero or less are no text", Head(0, -4, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageCursor cursor(c.bytes.data);
    TextLineRecord r;
    std::string why;
    EXPECT_EQ(r.Read(cursor, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
    }
  }
}

}  // namespace
