#pragma once

// Assembled scripts with the text and font statements installed, under the manual clock, with
// recording fonts: the Font elements the tests name draw with FakeSpriteFont, directly (as in
// the GDI mode), so every character drawn is known.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/SpriteDevices.h"
#include "engine/text/FontCommand.h"
#include "engine/text/FontObject.h"
#include "engine/text/TextCommand.h"
#include "engine/text/TextSetting.h"
#include "platform/os/Clock.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/pmx47/graphics/FakeSpriteFont.h"

class TextTest : public AssembledScriptTest {
 protected:
  // Records of a line's phases as the text statement goes through them.
  struct Step {
    TextPhase phase;  // before the step
    ExecuteResult result;
    size_t drawn;  // characters the default font had drawn after the step
  };

  void SetUp() override {
    AssembledScriptTest::SetUp();
    os::SetCurrentClock(&clock);
    TheSpriteDevices().gdiMode = true;
    TextSetting& text = TheTextSetting();
    text.ResetForRun();
    text.UseSkipMap(&skipMap);
    InstallTextCommand();
    InstallFontCommand(/*gdiMode=*/true, /*spriteFont2=*/false);
  }

  void TearDown() override {
    // The fonts go with the variables, before the recording fonts they draw with.
    Runtime().ResetAll();
    TextSetting& text = TheTextSetting();
    text.ResetForRun();
    text.UseSkipMap(nullptr);
    text.voices = VoiceSources{};
    text.characterNames.clear();
    TheSpriteDevices().gdiMode = false;
    os::SetCurrentClock(nullptr);
    AssembledScriptTest::TearDown();
  }

  std::string Globals() const override {
    return std::string(kTestGlobals) + "global font fonts[3]\nglobal sound voices[2]\n";
  }

  // Font element i of `fonts`, drawing with recording font i (made when first asked for).
  FontObject& Font(int32_t i) {
    auto* slot = Find<spt::ValueType::Font>("fonts", i);
    EXPECT_NE(slot, nullptr);
    auto* font = slot->As<FontObject>();
    font->DrawWith(&recording[static_cast<size_t>(i)]);
    return *font;
  }

  // Slot 0 (and, with ruby, slot 255) filled with fonts 0 (and 1), speed selection `speed`
  // with the default delays, no hooks.
  void PrepareFonts(bool ruby = false) {
    (void)Font(0);
    (void)Font(1);
    RunSource(std::string("Text.SetFontSlot(0, fonts[0])\n") +
              (ruby ? "Text.SetFontSlot(255, fonts[1])\n" : ""));
  }

  // Assembles "line.spt" from the source and runs its first text statement step by step until
  // it answers something else than Stay, the clock moving `frameMs` after each step.
  std::vector<Step> RunLine(const std::string& source, uint32_t frameMs = 20,
                            size_t maxSteps = 500) {
    // Each line is a new "line.spt"; the one loaded before goes.
    if (Script* old = Runtime().scripts.Find("line.spt")) Runtime().scripts.Erase(old);
    Assemble("line.spt", source);
    Script* script = Runtime().scripts.Load("line.spt");
    std::vector<Step> steps;
    int32_t index = 0;
    while (index < script->StatementCount() &&
           script->statements[index].opcode != spt::kTextLineOpcode) {
      ++index;
    }
    EXPECT_LT(index, script->StatementCount()) << "no text line";
    if (index >= script->StatementCount()) return steps;
    script->current = index;
    TextSetting& text = TheTextSetting();
    for (size_t i = 0; i < maxSteps; ++i) {
      const TextPhase before = text.phase;
      const ExecuteResult r = text.Execute(*script, script->statements[index]);
      steps.push_back({before, r, recording[0].drawn.size()});
      clock.AdvanceMilliseconds(frameMs);
      if (r != ExecuteResult::Stay) break;
    }
    return steps;
  }

  // The texts of the backlog entry's records, in order.
  static std::string EntryText(const BacklogEntry& entry) {
    std::string text;
    for (const FontOperator& r : entry.records) text += r.text;
    return text;
  }

  static std::string Sjis(const char* utf8) { return os::Utf8ToCp932Lossy(utf8); }

  os::ManualClock clock{1'000'000'000};
  SkipMap skipMap;
  std::array<FakeSpriteFont, 3> recording{FakeSpriteFont(24), FakeSpriteFont(12),
                                          FakeSpriteFont(16)};
};
