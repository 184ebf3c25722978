// The message history and its file.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "engine/text/Backlog.h"
#include "pmx47/base/ByteCursor.h"

namespace {

// Makes a record whose fields can be told apart after a round trip: alternate and gradient take
// the flag while outline and shadow take its opposite, and no colour repeats a channel value, so
// swapped fields or channels show up. A text of two bytes is passed to SetText as a double-byte
// character.
FontOperator Record(const std::string& text, int32_t ruby, bool flags) {
  FontOperator r;
  r.SetText(text, text.size() == 2, flags ? 250 : 0);
  r.rubyBaseCount = ruby;
  r.alternate = flags;
  r.outline = !flags;
  r.gradient = flags;
  r.shadow = !flags;
  r.textColor = FloatColor{0.25f, 0.5f, 0.75f, 1.0f};
  r.edgeColor = FloatColor{1.0f, 0.0f, 0.5f, 0.125f};
  r.shadowOffset.Set(2.0f, -3.0f);
  return r;
}

// The voice's last three words are always 1, 2 and 3, so a shifted or exchanged word is noticed;
// the last of them is read back as extra.
BacklogEntry Entry(const std::string& name, const std::string& archive, int32_t number,
                   std::vector<FontOperator> records) {
  BacklogEntry e;
  e.voice = VoiceInfo{name, archive, number, 1, 2, 3};
  e.records = std::move(records);
  return e;
}

std::vector<uint8_t> Saved(const Backlog& backlog) {
  std::vector<uint8_t> out;
  backlog.Save(out);
  return out;
}

TEST(BacklogTest, SavedHistoryLoadsBackInOrderWithoutFonts) {
  Backlog backlog;
  backlog.Add(Entry("old.wav", "", 1, {Record("a", 0, true)}), -1);
  backlog.Add(Entry("", "voice.pak", -1, {}), -1);
  backlog.Add(Entry("new.ogg", "", 7, {Record("\x8a\xbf", 0, false), Record("b", 1, true)}), -1);
  const std::vector<uint8_t> bytes = Saved(backlog);

  Backlog loaded;
  // This entry must be gone after the load, since Load replaces the history and does not append to
  // it.
  loaded.Add(Entry("stale", "", 0, {}), -1);
  ByteCursor in(bytes.data(), bytes.size());
  ASSERT_TRUE(loaded.Load(in));
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(loaded.Count(), 3u);
  // Entries run newest first: the one added third is at 0 and the one added first at 2. Records
  // inside an entry keep their given order.
  EXPECT_EQ(loaded.entries[0].voice.voiceName, "new.ogg");
  EXPECT_EQ(loaded.entries[1].voice.voiceArchive, "voice.pak");
  EXPECT_EQ(loaded.entries[2].voice.voiceNumber, 1);
  EXPECT_EQ(loaded.entries[2].voice.extra, 3);
  ASSERT_EQ(loaded.entries[0].records.size(), 2u);
  const FontOperator& r = loaded.entries[0].records[1];
  EXPECT_EQ(r.text, "b");
  EXPECT_EQ(r.rubyBaseCount, 1);
  EXPECT_EQ(r.wait, 250u);
  EXPECT_TRUE(r.alternate && r.gradient && !r.outline && !r.shadow);
  EXPECT_FLOAT_EQ(r.textColor.b, 0.75f);
  EXPECT_FLOAT_EQ(r.edgeColor.a, 0.125f);
  EXPECT_FLOAT_EQ(r.shadowOffset.y, -3.0f);
  EXPECT_EQ(r.font, nullptr);
  EXPECT_EQ(loaded.entries[0].records[0].text, "\x8a\xbf");
  // Saving the loaded history again must give the same bytes, which also covers the saved fields
  // not checked one by one above.
  EXPECT_EQ(Saved(loaded), bytes);
}

TEST(BacklogTest, FileLayoutIsTheDocumentedOne) {
  Backlog backlog;
  backlog.Add(Entry("v", "", 5, {Record("x", 2, true)}), -1);
  const std::vector<uint8_t> b = Saved(backlog);
  // Copies the bytes because the offsets, such as 9 and 13, are not aligned for an int32_t.
  const auto i32 = [&b](size_t at) {
    int32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  // Puts the float together from its lowest byte up: 00 00 80 3F gives 0x3F800000, which is 1.0.
  const auto f32 = [&b](size_t at) {
    return std::bit_cast<float>(
        static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24));
  };
  // count, name, archive, four voice words, record count, then the record.
  ASSERT_EQ(b.size(), 4u + 5 + 4 + 16 + 4 + (1 + 16 + 1 + 1 + 4 + 1 + 16 + 8 + 5 + 4));
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(4), 1);
  EXPECT_EQ(b[8], 'v');
  EXPECT_EQ(i32(9), 0);
  EXPECT_EQ(i32(13), 5);
  EXPECT_EQ(i32(29), 1);
  // The record starts after 4 + 5 + 4 + 16 + 4 = 33 bytes and takes the remaining 57 of 90.
  const size_t r = 33;
  EXPECT_EQ(b[r], 1);                  // draw flag
  EXPECT_FLOAT_EQ(f32(r + 1), 0.25f);  // text colour: red first
  EXPECT_FLOAT_EQ(f32(r + 13), 1.0f);  // alpha last
  EXPECT_EQ(b[r + 17], 0);             // outline
  EXPECT_EQ(b[r + 18], 1);             // glyph flag
  EXPECT_EQ(i32(r + 19), 2);           // ruby
  EXPECT_EQ(b[r + 23], 0);             // shadow
  EXPECT_FLOAT_EQ(f32(r + 24), 1.0f);  // shadow colour
  EXPECT_FLOAT_EQ(f32(r + 40), 2.0f);  // shadow offset x
  EXPECT_EQ(i32(r + 48), 1);           // text length
  EXPECT_EQ(b[r + 52], 'x');
  EXPECT_EQ(i32(r + 53), 250);  // wait
}

TEST(BacklogTest, DamagedFilesLeaveTheHistoryAsItWas) {
  Backlog source;
  source.Add(Entry("name.wav", "arc.pak", 4, {Record("a", 0, true), Record("bc", 0, false)}), -1);
  const std::vector<uint8_t> whole = Saved(source);
  std::vector<std::vector<uint8_t>> damaged;
  // Every cut of the file short of its end.
  for (size_t n = 0; n < whole.size(); ++n) damaged.emplace_back(whole.begin(), whole.begin() + n);
  const auto patched = [&whole](size_t at, int32_t value) {
    std::vector<uint8_t> b = whole;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  damaged.push_back(patched(0, -1));                         // negative entry count
  // A positive count, so a check for negative values alone would let it through.
  damaged.push_back(patched(0, 0x7FFFFFFF));                 // more entries than bytes
  damaged.push_back(patched(4, 1 << 30));                    // a name longer than the file
  // Offset 43 holds the record count: entry count, name length, the 8 bytes of name.wav, archive
  // length, the 7 of arc.pak and four voice words come before it.
  damaged.push_back(patched(4 + 4 + 8 + 4 + 7 + 16, 1000));  // too many records
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    Backlog backlog;
    // A fresh history for each case; its one entry must survive the refused load.
    backlog.Add(Entry("kept", "", 1, {}), -1);
    ByteCursor in(damaged[i].data(), damaged[i].size());
    std::string why;
    EXPECT_FALSE(backlog.Load(in, &why));
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(backlog.Count(), 1u);
    EXPECT_EQ(backlog.entries[0].voice.voiceName, "kept");
  }
  // A character of three bytes is no character.
  Backlog three;
  three.Add(Entry("", "", 0, {Record("a", 0, true)}), -1);
  // Set directly, past SetText, so that the saved file is whole except for a text length of 3.
  three.entries[0].records[0].text = "abc";
  std::vector<uint8_t> bytes = Saved(three);
  ByteCursor in(bytes.data(), bytes.size());
  EXPECT_FALSE(Backlog().Load(in));
}

TEST(BacklogTest, AnEmptyFileEmptiesTheHistory) {
  Backlog backlog;
  backlog.Add(Entry("a", "", 1, {}), -1);
  // An empty history still saves its entry count of zero, unlike the cut to no bytes at all, which
  // Load refuses.
  const std::vector<uint8_t> empty = Saved(Backlog());
  ByteCursor in(empty.data(), empty.size());
  ASSERT_TRUE(backlog.Load(in));
  EXPECT_EQ(backlog.Count(), 0u);
}

}  // namespace
