/*
 * Checks the mapping between statement names and opcodes in both directions. An opcode is its
 * command class times 256 plus a number within the class, so 0x117 is number 0x17 of class 1. One
 * test walks the whole opcode range and compares the number of names per class with a fixed table;
 * the other pins chosen names, opcodes and failed lookups.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/script/ScriptFormat.h"
#include "tools/asm/OpcodeTable.h"

namespace kvr::tools {
namespace {

TEST(OpcodeTableTest, EveryStatementOfEveryClassHasOneName) {
  // Statements per command class; class 0 also names the parameter list (0x00) and the
  // second opcodes of If, Jump and InRange.
  const std::map<int32_t, int> expected = {
      {0, 70},  {1, 75},  {2, 23},  {3, 13},  {4, 15},  {5, 10}, {6, 41},  {7, 28},  {8, 3},
      {9, 10},  {10, 31}, {11, 11}, {12, 9},  {13, 14}, {14, 6}, {15, 22}, {16, 10}, {17, 5},
      {18, 14}, {19, 18}, {20, 5},  {21, 25}, {22, 9},  {23, 8}, {24, 7},  {26, 5},  {27, 3}};
  // Only classes in which a name is found get an entry, so a statement appearing in class 25,
  // which expected leaves out, also fails the comparison.
  std::map<int32_t, int> counted;
  for (int32_t opcode = 0; opcode < spt::kCommandClassCount * 256; ++opcode) {
    const std::string name = OpcodeTable::Name(opcode);
    if (name.empty()) continue;
    ++counted[spt::CommandClassOf(opcode)];
    // The round trip also catches two opcodes sharing a name, as Find can give back only one of
    // them.
    EXPECT_EQ(OpcodeTable::Find(name), opcode) << name;
  }
  EXPECT_EQ(counted, expected);
}

TEST(OpcodeTableTest, NamesAndClasses) {
  // Call is found with or without the Global prefix, but Name gives the short form back.
  const std::pair<const char*, int32_t> cases[] = {
      {"Call", 0x22},
      {"Global.Call", 0x22},
      {"If2", 0x03},
      {"InRange2", 0x57},
      {"Parameters", 0x00},
      {"Sprite.Load", 0x117},
      {"Sound.SoundLoad", 0x200},
      {"Stream.StreamCrossFade", 0x305},
      {"Text.SetFontSlot", 0x60D},
      {"Function.GetCaller", 0x1104},
      {"Mixer.MixerGetAll", 0x120D},
      {"Popup.PopupShow", 0x1605},
      {"ScrollBar.AddScrollValue", 0x1A04},
      {"Point.OffsetPoint", 0x1B02},
  };
  for (const auto& [name, opcode] : cases) EXPECT_EQ(OpcodeTable::Find(name), opcode) << name;
  EXPECT_EQ(OpcodeTable::Name(0x117), "Sprite.Load");
  EXPECT_EQ(OpcodeTable::Name(0x22), "Call");
  EXPECT_FALSE(OpcodeTable::Find("Load"));  // other classes need their prefix
  EXPECT_FALSE(OpcodeTable::Find("Sprite.Call"));
  EXPECT_EQ(OpcodeTable::Name(0x04), "");    // no statement
  EXPECT_EQ(OpcodeTable::Name(0x1900), "");  // class 25 is empty
  EXPECT_EQ(OpcodeTable::FindClass("Button"), 21);
  EXPECT_FALSE(OpcodeTable::FindClass(""));
}

}  // namespace
}  // namespace kvr::tools
