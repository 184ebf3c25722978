/*
 * Checks an in-memory registry: keys are paths below a root, values hang on keys, and the whole
 * tree can be turned into text and parsed back. Each test builds its own tree, so no state passes
 * between them. A key has to be created before a value can be set on it, except at a root, which
 * the empty path names. The last two tests cover the text form, first a faithful round trip and
 * then recovery from broken lines.
 */
#include <gtest/gtest.h>

#include "platform/os/RegistryTree.h"

namespace os {
namespace {

// The length comes from the view, so zero bytes inside a std::string are kept, while a bare
// literal would end at its first zero.
RegistryValue Bytes(RegistryType type, std::string_view bytes) {
  return {type, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

TEST(RegistryTreeTest, KeyAndValueNamesIgnoreAsciiCase) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "Software\\Varnel\\Game"));
  EXPECT_TRUE(tree.KeyExists(RegistryRoot::CurrentUser, "SOFTWARE\\varnel\\gAmE"));
  // No call created this key by itself: creating the three-part path made its parents too.
  EXPECT_TRUE(tree.KeyExists(RegistryRoot::CurrentUser, "software\\varnel"));
  EXPECT_FALSE(tree.KeyExists(RegistryRoot::LocalMachine, "Software\\Varnel\\Game"));
  ASSERT_TRUE(tree.SetValue(RegistryRoot::CurrentUser, "software\\varnel\\game", "Win-Rect",
                            Bytes(RegistryType::Binary, "1234")));
  const RegistryValue* value =
      tree.FindValue(RegistryRoot::CurrentUser, "Software\\Varnel\\Game", "WIN-RECT");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, Bytes(RegistryType::Binary, "1234"));
}

TEST(RegistryTreeTest, DoubleByteCharactersAreNeitherSplitNorFolded) {
  RegistryTree tree;
  // "表" ends in the byte of a backslash; "ア" and "ヂ"-like pairs differ only in a trail byte
  // that is an ASCII letter.
  const std::string withTrailBackslash = "\x95\x5C";
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "a\\" + withTrailBackslash));
  EXPECT_TRUE(tree.KeyExists(RegistryRoot::CurrentUser, "A\\" + withTrailBackslash));
  // Had the path been split at the 0x5C trail byte, a key named by the lone lead byte 0x95 would
  // exist here.
  EXPECT_FALSE(tree.KeyExists(RegistryRoot::CurrentUser, "a\\\x95"));
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "\x83\x41"));
  // The trail bytes 0x41 and 0x61 are ASCII "A" and "a", so folding byte by byte would wrongly
  // match these two names.
  EXPECT_FALSE(tree.KeyExists(RegistryRoot::CurrentUser, "\x83\x61"));
}

TEST(RegistryTreeTest, DeleteKeyNeedsALeafKey) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "a\\b"));
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "ab"));
  EXPECT_FALSE(tree.DeleteKey(RegistryRoot::CurrentUser, "a"));  // has b below it
  EXPECT_FALSE(tree.DeleteKey(RegistryRoot::CurrentUser, ""));   // a root
  EXPECT_FALSE(tree.DeleteKey(RegistryRoot::CurrentUser, "missing"));
  EXPECT_TRUE(tree.DeleteKey(RegistryRoot::CurrentUser, "a\\b"));
  // The sibling "ab" still exists and begins with "a"; it must not count as a key below "a".
  EXPECT_TRUE(tree.DeleteKey(RegistryRoot::CurrentUser, "a"));
  EXPECT_TRUE(tree.KeyExists(RegistryRoot::CurrentUser, "ab"));
}

TEST(RegistryTreeTest, DotDotIsAKeyName) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "a\\..\\b"));
  EXPECT_TRUE(tree.KeyExists(RegistryRoot::CurrentUser, "a\\.."));
  // If ".." meant the parent folder, "a\..\b" would have created "b" directly under the root.
  EXPECT_FALSE(tree.KeyExists(RegistryRoot::CurrentUser, "b"));
}

TEST(RegistryTreeTest, ValuesNeedTheirKey) {
  RegistryTree tree;
  EXPECT_FALSE(tree.SetValue(RegistryRoot::CurrentUser, "missing", "v", {}));
  EXPECT_TRUE(tree.SetValue(RegistryRoot::CurrentUser, "", "at the root", {}));
  EXPECT_FALSE(tree.DeleteValue(RegistryRoot::CurrentUser, "", "other"));
  EXPECT_TRUE(tree.DeleteValue(RegistryRoot::CurrentUser, "", "AT THE ROOT"));
}

TEST(RegistryTreeTest, StoredTextRoundTripsEveryByte) {
  RegistryTree tree;
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::LocalMachine, "Software\\sp ace\\%25\\:colon"));
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::Users, "\x95\x5C"));
  // The explicit length 5 keeps the closing zero in the data. The value's name is empty, and the
  // key's name holds a space, a colon and a literal "%25" that must not come back as "%".
  ASSERT_TRUE(tree.SetValue(RegistryRoot::LocalMachine, "Software\\sp ace\\%25\\:colon", "",
                            Bytes(RegistryType::String, std::string("text\0", 5))));
  ASSERT_TRUE(tree.SetValue(RegistryRoot::LocalMachine, "Software\\sp ace", "all bytes",
                            Bytes(RegistryType::Binary, allBytes)));
  ASSERT_TRUE(tree.SetValue(RegistryRoot::Users, "\x95\x5C", "Mixed", {RegistryType{77}, {}}));
  EXPECT_EQ(RegistryTree::Parse(tree.Serialize()), tree);
}

TEST(RegistryTreeTest, DamagedLinesAreSkipped) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(RegistryRoot::CurrentUser, "good"));
  ASSERT_TRUE(tree.SetValue(RegistryRoot::CurrentUser, "good", "kept", {RegistryType::Dword, {1}}));
  std::string text = tree.Serialize();
  text += "value 3 :orphan%2 :bad%zz\n";  // bad escapes
  text += "key :HKEY_NOWHERE :x\n";       // unknown root: its values go nowhere
  text += "value 3 :lost :data\n";
  text += "value x :typo :data\n";
  text += "key :HKEY_CURRENT_USER :deep :er\n";  // parents are implied
  text += "value 4 :late :%01%00%00%00";         // last line without a line end
  RegistryTree::ParseReport report;
  const RegistryTree parsed = RegistryTree::Parse(text, &report);
  EXPECT_EQ(report.kind, RegistryTree::ParseReport::Kind::kDamaged);
  // The report gives the first bad line, though later ones are bad too: 1 header + 2 keys + 1
  // value puts the first appended line at 5.
  EXPECT_EQ(report.line, 5u);  // after the header, two key lines and one value line
  EXPECT_NE(parsed.FindValue(RegistryRoot::CurrentUser, "good", "kept"), nullptr);
  EXPECT_TRUE(parsed.KeyExists(RegistryRoot::CurrentUser, "deep"));
  // Each colon field after the root is one path part, so ":deep :er" becomes "deep\er".
  const RegistryValue* late = parsed.FindValue(RegistryRoot::CurrentUser, "deep\\er", "late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  // Without the right header the result is an empty tree, even though the second line is a
  // well-formed key.
  EXPECT_EQ(RegistryTree::Parse("not a registry\nkey :HKEY_CURRENT_USER :x\n"), RegistryTree());
}

}  // namespace
}  // namespace os
