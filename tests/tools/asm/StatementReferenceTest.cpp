/*
 * Checks the statement listing built from the engine's command tables in both its forms. The plain
 * text is sampled for exact lines and its line count is held against the tables, while the
 * Markdown must equal the stored documentation page byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/script/statements/CommandStatements.h"
#include "tools/HostFiles.h"
#include "tools/asm/StatementReference.h"

namespace kvr::tools {
namespace {

TEST(StatementReferenceTest, TextGivesArgumentsResultsAndMissingHandlers) {
  const std::string text = StatementReference::Text();
  // Each sample ends in a newline, so extra text after the signature, such as an unexpected result
  // register, fails the match.
  const char* lines[] = {
      "0x0117 Sprite.Load(sprite sprite, format name, any values...) -> ResultStatus\n",
      "0x0109 Sprite.GetFrameOffset(sprite sprite, int frame, out int x, out int y)\n",
      "0x0104 Sprite.PresentFrame(bool clearAfterPresent)\n",
      "0x000F Return([any value]) -> the value's register\n",
      "0x0034 Clamp(inout number value, number low, number high)\n",
      "0x0025 AskBox(int buttonSet, int icon, string caption, format text, any values...) -> "
      "ResultInt\n",
      "0x1104 Function.GetCaller(out int callerPosition, out string callerName) -> "
      "ResultStatus\n",
      "0x0200 Sound.SoundLoad(sound sound, format fileName, any values...)\n",
      "0x1207 Mixer.MixerGetMaster() -> ResultInt\n",
      "0x0400 Midi.MidiLoad(format fileName, any values...)\n",
      "0x0000 Parameters()  (no handler: does nothing)\n",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  size_t statements = 0;
  // The text must hold exactly one newline per statement summed over the classes, so a heading, a
  // wrapped signature or a dropped statement changes the count even when the samples above still
  // match.
  for (const spt::CommandClassInfo& c : spt::kCommandClasses) statements += c.statements.size();
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), statements);
}

// docs/statements.md is the Markdown form of the lists as they are now.
TEST(StatementReferenceTest, TheDocumentIsCurrent) {
  const char* root = std::getenv("KVR_SOURCE_DIR");
  // Stops the test here when the variable is unset, because building a std::string from a null
  // pointer is undefined.
  ASSERT_NE(root, nullptr);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(HostFiles::Read(std::string(root) + "/docs/statements.md", &bytes));
  // Comparing inside EXPECT_TRUE keeps a failure to the short message below; EXPECT_EQ would print
  // both documents.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == StatementReference::Markdown())
      << "docs/statements.md is out of date with engine/script/statements/*.def: run\n"
         "  kvr-asm --statements=markdown > docs/statements.md";
}

}  // namespace
}  // namespace kvr::tools
