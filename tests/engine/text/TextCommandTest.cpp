// The text statements (class 6) run from assembled scripts.
#include "engine/commands/FileCommand.h"
#include "engine/commands/SystemDevices.h"
#include "pmx47/base/GameSystem.h"
#include "tests/engine/text/TextTestFixture.h"
#include "tests/support/DeathMessage.h"
#include "tools/ByteWriter.h"
#include "tools/HostFiles.h"

namespace {

class TextCommandTest : public TextTest {
 protected:
  // Lines that go on by themselves (NoWait), shown with font 0 as the default font.
  void ShowLines(const std::string& lines) { RunSource("Text.SetFontSlot(0, fonts[0])\n" + lines); }
};

TEST_F(TextCommandTest, EveryStatementWithoutAHandlerAnswersUnhandled) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Text), 256 - 0x29);
}

TEST_F(TextCommandTest, SettingsGoInAndComeBackOut) {
  TheTextSetting().characterNames = {Sjis("案内役"), "Hero"};
  RunRows({
      {"Text.SetWindowColor(256 + 5, -1, 7, 300)\nText.GetWindowColor(a[0], a[1], a[2], a[3])",
       "a[0]=5 a[1]=255 a[2]=7 a[3]=44"},
      {"Text.SetRevealEffects(0, true, false, 1.5, true, 0.25, true, -3, 4)\n"
       "Text.GetRevealEffects(ok, ba[0], ba[1], f, ba[2], fa[0], ba[3], i, j)",
       "ok=0 ba[0]=1 ba[1]=0 f=1.5 ba[2]=1 fa[0]=0.25 ba[3]=1 i=-3 j=4"},
      {"Text.SetRevealEffects(16, false, true, 0.0, false, 0.0, false, 0, 0)\n"
       "Text.GetRevealEffects(ok, ba[0], ba[1], f, ba[2], fa[0], ba[3], i, j)",
       "ok=1 ba[0]=0 ba[1]=1"},
      {"Text.SetDrawEnabled(false)\nok = bool(Text.IsDrawEnabled())\n"
       "Text.SetDrawEnabled(true)\nba[0] = bool(Text.IsDrawEnabled())",
       "ok=0 ba[0]=1"},
      {"Text.SetSkipFlags(true, false, true)\nText.GetSkipFlags(ba[0], ba[1], ba[2], ba[3])\n"
       "Text.GetSkipFlags(a)",
       "ba[0]=1 ba[1]=0 ba[2]=1 ba[3]=0 a[0]=1 a[1]=0 a[2]=1 a[3]=0"},
      {"s = string(Text.GetCharacterName(-1))\nsa[0] = string(Text.GetCharacterName(1))",
       "s= sa[0]=Hero"},
      {"r = int(Text.GetFontChoice())\nText.GetLineInfo(a)\n"
       "Text.GetLineInfo(b[0], b[1], b[2], b[3], b[4])",
       "r=0 a[0]=-1 a[1]=-1 a[2]=-1 a[3]=-1 a[4]=-1 b[0]=-1 b[4]=-1"},
      // Speeds: both forms; the array form leaves alone what a short array does not give.
      {"Text.SetTextSpeed(3, 9, 8, 7, 6, 5)\nText.GetTextSpeed(b[0], b[1], b[2], b[3], b[4], b[5])",
       "b[0]=3 b[1]=9 b[5]=5"},
  });
  RunSource(
      "Text.SetTextOrigin(10, 20)\nText.SetWrap(false, 30, 400)\nText.AddFontName(\"ゴシック\")");
  const TextLayout& layout = TheTextSetting().layout;
  EXPECT_FLOAT_EQ(layout.origin.x, 10.0f);
  EXPECT_FLOAT_EQ(layout.origin.y, 20.0f);
  EXPECT_FALSE(layout.wrapByColumns);
  EXPECT_TRUE(layout.wrapByWidth);
  EXPECT_EQ(layout.columnLimit, 30);
  EXPECT_EQ(layout.widthLimit, 400);
  EXPECT_EQ(TheTextSetting().fontNames, std::vector<std::string>{Sjis("ゴシック")});
}

TEST_F(TextCommandTest, TheBacklogIsReadAndClearedByTheScripts) {
  ShowLines(
      "text voice=1 speaker=2 extra=9 number=30 \"{nowait}a\\nb\"\n"
      "text name=\"v.wav\" \"{nowait}漢{ruby 1}かん{/ruby}字\"\n");
  RunRows({
      {"r = int(Text.BacklogCount())", "r=2"},
      // The entry's voice, in both forms; without a sound the voice is not found.
      {"Text.GetBacklogVoice(1, a)\nText.GetBacklogVoice(1, b[0], b[1], b[2], b[3], b[4])",
       "a[0]=30 a[1]=1 a[2]=2 a[3]=9 a[4]=0 b[0]=30 b[3]=9 b[4]=0"},
  });
  RunSource(
      "s = string(Text.GetBacklogText(0, false))\nsa[0] = string(Text.GetBacklogText(1, false))\n"
      "sa[1] = string(Text.GetBacklogText(1, true))\n"
      "sa[2] = string(Text.GetShownText(false))\nsa[3] = string(Text.GetShownText(true))");
  EXPECT_EQ(*Find<spt::ValueType::String>("s", 0), Sjis("漢字"));
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 0), "a\nb");
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 1), "\n");
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 2), Sjis("漢かん字"));
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 3), Sjis("漢字"));
  RunSource("Text.ClearBacklog()\nr = int(Text.BacklogCount())");
  Expect("r=0");
}

TEST_F(TextCommandTest, DrawingABacklogEntryDrawsItAtOnceAndBringsTheLineBack) {
  (void)Font(1);
  (void)Font(2);
  ShowLines("text \"{nowait}前{ruby 1}まえ{/ruby}\"\ntext \"{nowait}今\"\n");
  TextSetting& text = TheTextSetting();
  const std::vector<FontOperator> shown = text.layout.records;
  text.layout.reveal = true;
  RunSource("Text.DrawBacklogEntry(1, 100, 50, fonts[2], fonts[1])");
  // The old line in the given fonts, in white, at the given place, all at once.
  ASSERT_EQ(recording[2].drawn.size(), 1u);
  EXPECT_EQ(recording[2].drawn[0].text, Sjis("前"));
  EXPECT_FLOAT_EQ(recording[2].drawn[0].x, 100.0f);
  ASSERT_EQ(recording[1].drawn.size(), 2u);
  EXPECT_EQ(recording[1].drawn[0].text, Sjis("ま"));
  const BacklogEntry& entry = text.backlog.entries[1];
  EXPECT_EQ(entry.records[0].font, &recording[2]);
  EXPECT_EQ(entry.records[1].font, &recording[1]);
  EXPECT_FLOAT_EQ(entry.records[0].textColor.r, 1.0f);
  // The line on show is back, in its place, with its reveal switch, fully revealed.
  ASSERT_EQ(text.layout.records.size(), shown.size());
  EXPECT_EQ(text.layout.records[0].text, Sjis("今"));
  EXPECT_FLOAT_EQ(text.layout.origin.x, 0.0f);
  EXPECT_TRUE(text.layout.reveal);
  EXPECT_EQ(text.layout.records[0].progress, 1.0f);
  // An entry without characters changes nothing.
  ShowLines("text \"{nowait}\"\ntext \"{nowait}x\"");
  text.layout.records[0].progress = 0.5f;
  RunSource("Text.DrawBacklogEntry(1, 0, 0, fonts[2], fonts[1])");
  EXPECT_EQ(text.layout.records[0].progress, 0.5f);
}

TEST_F(TextCommandTest, RefreshingStylesFollowsTheFontsOfTheRecords) {
  ShowLines("text \"{nowait}ab\"\n");
  RunSource(
      "Font.SetTextColor(fonts[0], 255, 1, 2, 3)\nFont.SetOutline(fonts[0], true)\n"
      "Text.RefreshTextStyles()");
  TextSetting& text = TheTextSetting();
  // GDI form: red and blue exchanged.
  for (const FontOperator* r : {&text.layout.records[1], &text.backlog.entries[0].records[1]}) {
    EXPECT_FLOAT_EQ(r->textColor.r, 3.0f / 255.0f);
    EXPECT_FLOAT_EQ(r->textColor.b, 1.0f / 255.0f);
    EXPECT_TRUE(r->outline);
  }
}

// The backlog saved into and loaded from the file statements' File values, in the test's folder.
class BacklogFileTest : public TextCommandTest {
 protected:
  void SetUp() override {
    TextCommandTest::SetUp();
    const std::string root = folder.string();
    system.dataFolders.programFolder = root;
    system.dataFolders.dataFolder = root;
    TheSystemDevices().system = &system;
    InstallFileCommand();
  }
  void TearDown() override {
    // File elements land what they hold before the folder goes.
    Runtime().ResetAll();
    TheSystemDevices().Clear();
    TextCommandTest::TearDown();
  }
  std::string Globals() const override { return TextCommandTest::Globals() + "global file fl\n"; }

  std::vector<uint8_t> FileBytes(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kvr::tools::HostFiles::Read((folder / name).string(), &bytes)) << name;
    return bytes;
  }

  GameSystem system;
};

TEST_F(BacklogFileTest, ASavedHistoryComesBackThroughAFile) {
  ShowLines("text voice=1 number=30 \"{nowait}一行目\"\ntext \"{nowait}二行目\"\n");
  std::vector<uint8_t> expected;
  TheTextSetting().backlog.Save(expected);
  RunSource(
      "File.OpenForWrite(fl, \"log.dat\")\nText.SaveBacklog(fl)\nFile.CloseFile(fl)\n"
      "Text.ClearBacklog()\nFile.OpenForRead(fl, \"log.dat\")\nText.LoadBacklog(fl)\n"
      "File.CloseFile(fl)\nr = int(Text.BacklogCount())\nText.GetBacklogVoice(1, a)\n"
      "s = string(Text.GetBacklogText(0, false))\nsa[0] = string(Text.GetBacklogText(1, false))");
  Expect("r=2 a[0]=30 a[1]=1");
  EXPECT_EQ(*Find<spt::ValueType::String>("s", 0), Sjis("二行目"));
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 0), Sjis("一行目"));
  const std::vector<uint8_t> file = FileBytes("log.dat");
  EXPECT_EQ(file, expected);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file[0], 2) << "the entry count comes first";
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The indents the layout put before the continuation lines of a bracketed line are saved as
// plain characters; a loaded entry knows them again, so it draws as it did before saving: by
// columns, and by width in a smaller font than the line was shown in (its lines then break
// elsewhere than the saved indents stand).
TEST_F(BacklogFileTest, ALoadedEntryDrawsAsItDidBeforeSaving) {
  (void)Font(0);
  (void)Font(1);
  (void)Font(2);
  struct Drawn {
    std::string text;
    float x, y;
    bool operator==(const Drawn&) const = default;
  };
  const auto draw = [this] {
    recording[2].drawn.clear();
    RunSource("Text.DrawBacklogEntry(0, 10, 20, fonts[2], fonts[1])");
    std::vector<Drawn> drawn;
    for (const auto& d : recording[2].drawn) drawn.push_back({d.text, d.x, d.y});
    return drawn;
  };
  for (const char* wrap : {"Text.SetWrap(true, 6, 0)", "Text.SetWrap(false, 0, 72)"}) {
    SCOPED_TRACE(wrap);
    RunSource(std::string(wrap) + "\nText.ClearBacklog()");
    // A full-width space of the text itself stands where a continuation line starts.
    ShowLines("text \"{nowait}「あ　いうえおかきく」\"\n");
    const std::vector<Drawn> before = draw();
    ASSERT_FALSE(before.empty());
    RunSource(
        "File.OpenForWrite(fl, \"log.dat\")\nText.SaveBacklog(fl)\nFile.CloseFile(fl)\n"
        "Text.ClearBacklog()\nFile.OpenForRead(fl, \"log.dat\")\nText.LoadBacklog(fl)\n"
        "File.CloseFile(fl)");
    EXPECT_EQ(draw(), before);
  }
}

// A backlog file that cannot be read, or a file not open for reading, leaves the history as it
// was; one line on stderr says why and the game goes on.
TEST_F(BacklogFileTest, AFileNotOpenDamagedOrCutShortLeavesTheHistoryAsItWas) {
  ShowLines("text \"{nowait}一\"\ntext \"{nowait}二\"\n");
  std::vector<uint8_t> whole;
  TheTextSetting().backlog.Save(whole);
  ShowLines("text \"{nowait}残る\"\n");
  kvr::tools::ByteWriter damaged;
  damaged.Int32(5);  // five entries, none there
  ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / "bad.dat").string(), damaged.Take()));
  whole.resize(whole.size() - 3);  // the last record's wait cut short
  ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / "cut.dat").string(), whole));
  testing::internal::CaptureStderr();
  RunSource(
      "Text.SaveBacklog(fl)\nText.LoadBacklog(fl)\n"
      "File.OpenForRead(fl, \"bad.dat\")\nText.LoadBacklog(fl)\nFile.CloseFile(fl)\n"
      "File.OpenForRead(fl, \"cut.dat\")\nText.LoadBacklog(fl)\nFile.CloseFile(fl)\n"
      "r = int(Text.BacklogCount())\ns = string(Text.GetBacklogText(0, false))");
  const std::string log = testing::internal::GetCapturedStderr();
  Expect("r=3");
  EXPECT_EQ(*Find<spt::ValueType::String>("s", 0), Sjis("残る"));
  EXPECT_TRUE(boxes.Boxes().empty());
  for (const char* line :
       {"main.spt: the backlog was not saved: the file is not open for writing (it was never "
        "opened)\n",
        "main.spt: the backlog was not loaded: the file is not open for reading (it was never "
        "opened); the history is unchanged\n",
        "bad.dat: the backlog was not loaded: the entry count is beyond the data; the history is "
        "unchanged\n",
        "cut.dat: the backlog was not loaded: entry 1 is damaged or cut short; the history is "
        "unchanged\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
}

using TextCommandDeathTest = TextCommandTest;

TEST_F(TextCommandDeathTest, IndicesOutsideTheirRangesAreFatal) {
  TheTextSetting().characterNames = {"one"};
  for (const char* source :
       {"Text.GetBacklogText(0, false)", "Text.LoadBacklogVoice(0)", "Text.GetCharacterName(1)",
        "Text.DrawBacklogEntry(0, 0, 0, fonts[0], fonts[1])", "Text.GetCharacterName(-2)"}) {
    SCOPED_TRACE(source);
    EXPECT_EXIT(RunSource(source), ::testing::ExitedWithCode(255),
                RuntimeErrorFired("1 番目の引数は設定範囲を超えています。"));
  }
}

}  // namespace

namespace {

// What the text lines tell the debugger.
class TextLineDebugger : public ScriptDebugger {
 public:
  struct Voice {
    int32_t voiceCharacter, voiceNumber, speakerCharacter;
    std::string script;
  };
  std::vector<Voice> voices;
  std::vector<std::string> skipUpdates;
  void AddVoiceEntry(int32_t voiceCharacter, int32_t voiceNumber, int32_t speakerCharacter,
                     std::string_view scriptName, int32_t) override {
    voices.push_back({voiceCharacter, voiceNumber, speakerCharacter, std::string(scriptName)});
  }
  void UpdateSkipView(const Script* script) override {
    skipUpdates.push_back(script != nullptr ? script->name : "(all)");
  }
};

TEST_F(TextCommandTest, EachLineUpdatesItsSkipRowAndAVoicedLineLogsItsVoice) {
  TextLineDebugger recorder;
  Runtime().debugger = &recorder;
  ShowLines(
      "text voice=1 speaker=2 number=30 \"{nowait}a\"\n"
      "text \"{nowait}b\"\n");
  EXPECT_EQ(recorder.skipUpdates, (std::vector<std::string>{"main.spt", "main.spt"}));
  ASSERT_EQ(recorder.voices.size(), 1u);
  EXPECT_EQ(recorder.voices[0].voiceCharacter, 1);
  EXPECT_EQ(recorder.voices[0].voiceNumber, 30);
  EXPECT_EQ(recorder.voices[0].speakerCharacter, 2);
  EXPECT_EQ(recorder.voices[0].script, "main.spt");
  Runtime().debugger = &debugger;
}

}  // namespace
