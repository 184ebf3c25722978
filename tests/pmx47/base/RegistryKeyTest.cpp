/*
 * Checks typed reads and writes of registry values against a store held in memory, so the
 * machine's own registry is not touched. Each test begins with one key created under the local
 * machine root. Values reach the store either through that key or straight past it, which lets the
 * reads meet types and sizes that the key's own setters would not write. A binary read hands out a
 * pointer, and the matching size is asked for right after it.
 */
#include <gtest/gtest.h>

#include "platform/os/MemoryRegistryStore.h"
#include "pmx47/base/RegistryKey.h"

namespace {

using os::RegistryRoot;
using os::RegistryType;
using os::RegistryValue;

constexpr std::string_view kKey = "Software\\varnel\\ukvr3.0";

class RegistryKeyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(key.CreateLocalMachine(kKey)); }

  // Puts a value into the store as another program might have written it.
  void Store(std::string_view name, RegistryType type, std::string_view bytes) {
    ASSERT_TRUE(store.SetValue(RegistryRoot::LocalMachine, kKey, name,
                               RegistryValue{type, {bytes.begin(), bytes.end()}}));
  }

  // Must be declared before the key, which is constructed from it.
  os::MemoryRegistryStore store;
  RegistryKey key{store};
};

TEST_F(RegistryKeyTest, OpenNeedsAnExistingKeyAndCreateOpensOne) {
  RegistryKey other(store);
  // The same path under another root is a different key; setup created it under the local machine
  // root alone.
  EXPECT_FALSE(other.OpenCurrentUser(kKey));
  EXPECT_FALSE(other.IsOpen());
  EXPECT_TRUE(other.OpenLocalMachine("SOFTWARE\\VARNEL\\UKVR3.0"));
  ASSERT_TRUE(key.SetDword("n", 7));
  EXPECT_TRUE(other.CreateLocalMachine(kKey));  // an existing key is opened, values kept
  EXPECT_EQ(other.GetDword("n"), 7u);
  EXPECT_TRUE(other.CreateCurrentConfig("a\\b\\c"));
  // The parent exists because creating a nested path also creates the levels above it.
  EXPECT_TRUE(other.OpenCurrentConfig("a\\b"));
}

TEST_F(RegistryKeyTest, StringsRoundTripAndKeepTheirLastCharacter) {
  ASSERT_TRUE(key.SetString("title", "\x83\x51\x81\x5B\x83\x80 title"));
  EXPECT_EQ(key.GetString("TITLE"), "\x83\x51\x81\x5B\x83\x80 title");
  const uint8_t* bytes = nullptr;
  ASSERT_TRUE(key.GetBinary("title", &bytes));
  // Three double-byte characters and six single-byte ones make 12 bytes, plus the terminator.
  EXPECT_EQ(key.GetBinarySize(), 13u);  // the text and its NUL
  EXPECT_EQ(bytes[12], 0);
  // Text stored without a terminator must not lose its last character to a blind cut of one byte.
  Store("no nul", RegistryType::String, "abc");
  EXPECT_EQ(key.GetString("no nul"), "abc");
  Store("empty", RegistryType::String, "");
  EXPECT_EQ(key.GetString("empty"), "");
  // The explicit length keeps the bytes after the first NUL, which a plain literal would drop.
  Store("inner nul", RegistryType::String, std::string_view("ab\0cd\0", 6));
  EXPECT_EQ(key.GetString("inner nul"), "ab");
}

TEST_F(RegistryKeyTest, ReadsCheckTypeAndSize) {
  struct Case {
    const char* name;
    RegistryType type;
    std::string_view bytes;
    uint32_t dword;
    std::string text;
  };
  const Case cases[] = {
      {"dword", RegistryType::Dword, std::string_view("\x78\x56\x34\x12", 4), 0x12345678, ""},
      {"short dword", RegistryType::Dword, std::string_view("\x01\x02", 2), 0, ""},
      {"long dword", RegistryType::Dword, std::string_view("\x01\x00\x00\x00\x00", 5), 0, ""},
      {"binary of four", RegistryType::Binary, std::string_view("\x01\x00\x00\x00", 4), 0, ""},
      {"string", RegistryType::String, "text", 0, "text"},
      {"binary text", RegistryType::Binary, "text", 0, ""},
  };
  for (const Case& c : cases) {
    Store(c.name, c.type, c.bytes);
    // Reading all ones first exposes leftovers: if a two-byte value were copied over the previous
    // result, 01 02 would show up as 0xFFFF0201 instead of 0. A number needs the matching type and
    // exactly four bytes, lowest byte first.
    ASSERT_TRUE(key.SetDword("filler", 0xFFFFFFFF));
    EXPECT_EQ(key.GetDword("filler"), 0xFFFFFFFFu);
    EXPECT_EQ(key.GetDword(c.name), c.dword) << c.name;
    EXPECT_EQ(key.GetString(c.name), c.text) << c.name;
    // Every value's bytes read as binary, whatever its type.
    const uint8_t* bytes = nullptr;
    ASSERT_TRUE(key.GetBinary(c.name, &bytes)) << c.name;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes), key.GetBinarySize()), c.bytes);
  }
}

TEST_F(RegistryKeyTest, FailedReadsLeaveNothingBehind) {
  EXPECT_EQ(key.GetDword("missing"), 0u);
  ASSERT_TRUE(key.SetString("s", "filled"));
  EXPECT_EQ(key.GetString("s"), "filled");
  // The text of the previous successful read must not be returned again.
  EXPECT_EQ(key.GetString("missing"), "");
  const uint8_t* bytes = nullptr;
  EXPECT_FALSE(key.GetBinary("missing", &bytes));
  EXPECT_EQ(bytes, nullptr);
  const uint8_t record[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  ASSERT_TRUE(key.SetBinary("win-rect", record, sizeof record));
  ASSERT_TRUE(key.GetBinary("win-rect", &bytes));
  EXPECT_EQ(key.GetBinarySize(), 16u);
  // Byte 12 begins the fourth 32-bit number of the record.
  EXPECT_EQ(bytes[12], 4);
}

TEST_F(RegistryKeyTest, ClosedKeyFailsEveryCall) {
  ASSERT_TRUE(key.SetDword("n", 1));
  key.Close();
  const uint8_t* bytes = nullptr;
  EXPECT_FALSE(key.SetDword("n", 2));
  EXPECT_FALSE(key.SetString("s", "x"));
  EXPECT_FALSE(key.SetBinary("b", "x", 1));
  EXPECT_FALSE(key.DeleteValue("n"));
  EXPECT_EQ(key.GetDword("n"), 0u);
  EXPECT_EQ(key.GetString("n"), "");
  EXPECT_FALSE(key.GetBinary("n", &bytes));
  // The value belongs to the store and not to the key object, so it is still 1 after reopening;
  // the refused write and delete changed nothing.
  ASSERT_TRUE(key.OpenLocalMachine(kKey));
  EXPECT_EQ(key.GetDword("n"), 1u);
}

TEST_F(RegistryKeyTest, DeletesValuesAndLeafKeys) {
  ASSERT_TRUE(key.SetDword("n", 1));
  EXPECT_TRUE(key.DeleteValue("N"));
  EXPECT_FALSE(key.DeleteValue("n"));
  // A key that still has a subkey cannot be deleted, so the leaf has to go first.
  EXPECT_FALSE(key.DeleteKey(RegistryRoot::LocalMachine, "Software\\varnel"));
  EXPECT_TRUE(key.DeleteKey(RegistryRoot::LocalMachine, kKey));
  // The open key is gone: writes to it fail as they would on a deleted key.
  EXPECT_FALSE(key.SetDword("n", 2));
  EXPECT_FALSE(key.OpenLocalMachine(kKey));
}

}  // namespace
