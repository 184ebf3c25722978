// Registry statements from assembled scripts on a store in memory: string and binary values of
// Int, Bool and Float variables, counts bounded by the variable, short values, and keys.
#include <gtest/gtest.h>

#include "platform/os/FileRegistryStore.h"
#include "tests/engine/commands/DataScriptTest.h"
#include "tests/support/UnwritableFile.h"

namespace {

using os::RegistryRoot;
using os::RegistryType;

// Scripts write and read registry values through the statements, while the tests look at the store
// directly to check the exact bytes. Value statements name no key: they work on the one that a
// create or open statement left open, until it is closed. The store is the fixture's own, except
// in the write-failure test, which puts a file-backed one in its place.
class RegistryCommandTest : public DataScriptTest {
 protected:
  static constexpr const char* kKey = "Software\\Maker\\Game";

  std::vector<uint8_t> Stored(const char* name) {
    // A missing value and a value without data both come back as an empty vector.
    const auto value = registry.GetValue(RegistryRoot::CurrentUser, kKey, name);
    return value ? value->data : std::vector<uint8_t>{};
  }
};
using RegistryCommandDeathTest = RegistryCommandTest;

TEST_F(RegistryCommandTest, ValuesRoundTripThroughTheStore) {
  // Root 1 is the current user, where the checks below look. The key is closed and opened again
  // before reading, so the values must come from the store. Reading five Ints from a value that
  // holds three leaves b[3] and b[4] at 77 and 78.
  ASSERT_EQ(Run(R"(
if (!bool(Registry.CreateRegistryKey(1, "Software\\Maker\\Game"))) { return 1 }
a[0] = 1
a[1] = -2
a[2] = 0x01020304
ba[0] = true
ba[1] = false
fa[0] = 1.5
s = "名前"
Registry.WriteRegistryValue("ints", a, 3)
Registry.WriteRegistryValue("bools", ba, 2)
Registry.WriteRegistryValue("float", fa, 1)
Registry.WriteRegistryValue("name", s, 1)
Registry.WriteRegistryValue("tail", a[8], 99)
Registry.CloseRegistryKey()
if (!bool(Registry.OpenRegistryKey(1, "Software\\Maker\\Game"))) { return 2 }
b[3] = 77
b[4] = 78
Registry.ReadRegistryValue("ints", b, 5)
Registry.ReadRegistryValue("bools", ba[2], 2)
Registry.ReadRegistryValue("float", fa[1], 1)
Registry.ReadRegistryValue("name", sa[0], 1)
Registry.ReadRegistryValue("missing", sa[1], 1)
return 0
)"),
            0);
  Expect("b[0]=1 b[1]=-2 b[2]=16909060 b[3]=77 b[4]=78 ba[2]=1 ba[3]=0 fa[1]=1.5 sa[1]=");
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 0), Sjis("名前"));
  // Each Int takes four bytes, lowest first, so -2 is stored as FE FF FF FF; a Bool takes one
  // byte.
  EXPECT_EQ(Stored("ints"), (std::vector<uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
  EXPECT_EQ(Stored("bools"), (std::vector<uint8_t>{1, 0}));
  // From a[8] only two elements are left: the count is bounded by the variable.
  EXPECT_EQ(Stored("tail").size(), 8u);
  // String values keep their terminating NUL in the store; reading drops it.
  const auto name = registry.GetValue(RegistryRoot::CurrentUser, kKey, "name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, RegistryType::String);
  EXPECT_EQ(name->data.back(), 0);
}

TEST_F(RegistryCommandTest, ShortAndForeignValuesChangeOnlyWhatTheyReach) {
  ASSERT_TRUE(registry.CreateKey(RegistryRoot::CurrentUser, kKey));
  // Two bytes are less than one Int: they replace only the low half of 0x7FFF0000, which gives
  // 0x7FFF1234, or 2147422772.
  ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, kKey, "two",
                                {RegistryType::Binary, {0x34, 0x12}}));
  // Six bytes fill the first Int and half of the second, so -1 becomes 0xFFFF0002, or -65534.
  // Reading the same value with a count of 0 leaves i at 5.
  ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, kKey, "six",
                                {RegistryType::Binary, {1, 0, 0, 0, 2, 0}}));
  ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, kKey, "text",
                                {RegistryType::String, {'h', 'i', 0}}));
  ASSERT_EQ(Run(R"(
Registry.OpenRegistryKey(1, "Software\\Maker\\Game")
a[0] = 0x7FFF0000
Registry.ReadRegistryValue("two", a, 1)
b[0] = -1
b[1] = -1
Registry.ReadRegistryValue("six", b, 2)
i = 5
Registry.ReadRegistryValue("six", i, 0)
s = "x"
Registry.ReadRegistryValue("text", s, 1)
Registry.ReadRegistryValue("none", j, 1)
return 0
)"),
            0);
  Expect("a[0]=2147422772 b[0]=1 b[1]=-65534 i=5 s=hi j=0");
}

TEST_F(RegistryCommandTest, KeysAndDeletions) {
  // Creating a path also creates the keys above it, and a key that still has a subkey cannot be
  // deleted: A goes only after B. In the second row a value can be deleted once, and after the key
  // is closed the deletion answers false.
  RunRows({{R"(ok = bool(Registry.OpenRegistryKey(1, "Software\\None"))
ba[0] = bool(Registry.CreateRegistryKey(2, "Software\\A\\B"))
ba[1] = bool(Registry.DeleteRegistryKey(2, "Software\\A"))
ba[2] = bool(Registry.DeleteRegistryKey(2, "Software\\A\\B"))
ba[3] = bool(Registry.DeleteRegistryKey(2, "Software\\A"))
return)",
            "ok=0 ba[0]=1 ba[1]=0 ba[2]=1 ba[3]=1"},
           {R"(Registry.CreateRegistryKey(0, "K")
i = 4
Registry.WriteRegistryValue("v", i, 1)
ok = bool(Registry.DeleteRegistryValue("v"))
ba[0] = bool(Registry.DeleteRegistryValue("v"))
ba[1] = bool(Registry.CloseRegistryKey())
ba[2] = bool(Registry.DeleteRegistryValue("v"))
return)",
            "ok=1 ba[0]=0 ba[1]=1 ba[2]=0"}});
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\A"));
  // Deleting the value and closing the key leave the key itself in place.
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::ClassesRoot, "K"));
}

// A value the store cannot keep (a full disk, or no key open) is no silent loss: the player is
// told in a box and standard error says why. The statement has no result of its own to say so.
TEST_F(RegistryCommandTest, AValueThatCannotBeWrittenIsToldToThePlayer) {
  const std::filesystem::path file = folder / "registry";
  os::FileRegistryStore store(file);
  TheSystemDevices().registry = &store;
  // The statements are installed again once the store has been replaced.
  InstallRegistryCommand();
  ASSERT_TRUE(store.CreateKey(RegistryRoot::CurrentUser, kKey));
  // This comes after the key is created, because the key has to reach the file while it can still
  // be written.
  const UnwritableAt full(file.string());
  ASSERT_TRUE(full.Made());
  testing::internal::CaptureStderr();
  ASSERT_EQ(Run(R"(
Registry.OpenRegistryKey(1, "Software\\Maker\\Game")
i = 4
Registry.WriteRegistryValue("lost", i, 1)
Registry.CloseRegistryKey()
s = "x"
Registry.WriteRegistryValue("nokey", s, 1)
return 0
)"),
            0);
  const std::string errors = testing::internal::GetCapturedStderr();
  // The failed write leaves no value in the store's memory either.
  EXPECT_FALSE(store.GetValue(RegistryRoot::CurrentUser, kKey, "lost").has_value());
  // There is one box for each failed write, and the script ran on past both.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, Sjis("レジストリの値[ lost ]の書き込みに失敗しました"));
  EXPECT_EQ(boxes.Boxes()[1].text, Sjis("レジストリの値[ nokey ]の書き込みに失敗しました"));
  // The two causes differ: the first write fails in the file system, the second because the key
  // was already closed.
  EXPECT_NE(errors.find("Is a directory"), std::string::npos) << errors;
  EXPECT_NE(errors.find("no registry key is open"), std::string::npos) << errors;
}

TEST_F(RegistryCommandDeathTest, RootsOutsideTheTableEndTheEngine) {
  // The root is an index, and 4 is past its last entry; the message names the first argument.
  ExpectFatal("Registry.CreateRegistryKey(4, \"K\")", Sjis("1 番目の引数は設定範囲を超えています"));
}

TEST_F(RegistryCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  // The seven handled statements create, open, close and delete keys, and write, read and delete
  // values.
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Registry), 256 - 7);
}

}  // namespace
