// The tools' command lines: mistakes are refused with a message that names them, and nothing
// is written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/text/SkipMap.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpPictureWriter.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the tool with the arguments (already quoted where needed) in the folder.
ToolRun RunTool(const TempFolder& folder, const std::string& tool, const std::string& args) {
  const std::string command =
      "cd '" + folder.Path() + "' && '" + tool + "' " + args + " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(folder / "out.txt"),
          ReadAll(folder / "err.txt")};
}

void Put(const TempFolder& folder, const std::string& name, const std::string& text) {
  std::ofstream(folder / name, std::ios::binary) << text;
}

TEST(ToolCommandLineTest, OptionMistakesAreNamedAndNothingIsWritten) {
  const struct {
    const char* tool;
    const char* args;
    int status;
    const char* said;
  } cases[] = {
      {KVR_ASM_PATH, "--row x a.kvs", 2, "--row takes a number 0-7, not 'x'"},
      {KVR_ASM_PATH, "--row 8 a.kvs", 2, "--row takes a number 0-7, not '8'"},
      {KVR_ASM_PATH, "--kind 256 a.kvs", 2, "--kind takes a number 0-255, not '256'"},
      {KVR_ASM_PATH, "--kind -1 a.kvs", 2, "--kind takes a number 0-255"},
      {KVR_ASM_PATH, "--bogus a.kvs", 2, "unknown option '--bogus'"},
      {KVR_ASM_PATH, "a.kvs -o", 2, "-o needs a value"},
      {KVR_ASM_PATH, "a.kvs b.kvs", 2, "one source at a time"},
      {KVR_PACK_PATH, "create -x out.pak in", 2, "unknown option '-x' for create"},
      {KVR_PACK_PATH, "create -z -x in", 2, "unknown option '-x' for create"},
      {KVR_PACK_PATH, "list -v", 2, "unknown option '-v' for list"},
      {KVR_PACK_PATH, "extract -q a.pak out", 2, "unknown option '-q' for extract"},
      {KVR_AGI_PATH, "desc.txt", 2, "usage: kvr-agi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TempFolder folder;
    Put(folder, "a.kvs", "int i\ni = 1\n");
    Put(folder, "b.kvs", "int i\n");
    fs::create_directories(folder / "in");
    Put(folder, "in/x.txt", "x");
    const ToolRun run = RunTool(folder, c.tool, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    for (const char* output : {"a.spt", "out.pak", "-x", "-v"}) {
      EXPECT_FALSE(fs::exists(folder / output)) << output;
    }
  }
}

TEST(ToolCommandLineTest, DescriptionMistakesNameTheFileAndLine) {
  const struct {
    const char* tool;
    const char* description;
    const char* said;
  } cases[] = {
      {KVR_AGI_PATH, "version = 2\nscirpts = init | | | | | start\n",
       "desc.txt:2: unknown key 'scirpts'"},
      {KVR_AGI_PATH, "# a comment\nrefresh = -5\n", "desc.txt:2: refresh: -5 is out of range"},
      {KVR_GLOBAL_PATH, "debug = no\nnames = a\nnames = b\n", "desc.txt:3: names: given again"},
      {KVR_SKIPMAP_PATH, "entry = start | start.kvs\n", "desc.txt:1: entry: has 2 fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TempFolder folder;
    Put(folder, "desc.txt", c.description);
    const ToolRun run = RunTool(folder, c.tool, "desc.txt made");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder / "made"));
  }
}

// The skip map names text statements by the script's name as the engine loads it and their
// stored lines (the source line counted from 0): an entry that would match nothing is refused,
// naming the description's line and the script's line.
TEST(ToolCommandLineTest, SkipMapEntriesAreCheckedAgainstTheCompiledScripts) {
  TempFolder folder;
  fs::create_directories(folder / "data");
  Put(folder, "start.kvs", "int i\ni = 1\ntext \"a\"\ni = 2\ntext \"b\"\n");
  ASSERT_EQ(RunTool(folder, KVR_ASM_PATH, "-o data/start.spt start.kvs").status, 0);
  const struct {
    const char* options;
    const char* description;
    const char* said;  // null: written
  } cases[] = {
      {"--scripts data", "entry = start.spt | start.kvs | 2, 4\n", nullptr},
      {"--scripts data", "entry = START.SPT | start.kvs | 2\n", nullptr},
      {"", "entry = start.spt | start.kvs | 2\n",
       "desc.txt:1: entry: start.spt: no such compiled script in ."},
      {"--scripts data", "entry = start | start.kvs | 2, 4\n",
       "desc.txt:1: entry: 'start' has no \".spt\" ending"},
      {"--scripts data", "# source lines 3 and 5\nentry = start.spt | start.kvs | 3, 5\n",
       "desc.txt:2: entry: start.spt line 3 holds no text statement (its text statements are on "
       "lines 2, 4;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    fs::remove(folder / "skip.map");
    Put(folder, "desc.txt", c.description);
    const ToolRun run =
        RunTool(folder, KVR_SKIPMAP_PATH, std::string(c.options) + " desc.txt skip.map");
    if (c.said == nullptr) {
      ASSERT_EQ(run.status, 0) << run.err;
      SkipMap map(folder.Path());
      ASSERT_TRUE(map.Load());
      ASSERT_EQ(map.entries.size(), 1u);
      EXPECT_EQ(map.entries[0].scriptName, "start.spt");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder / "skip.map"));
  }
}

// A start-up file whose text defaults break the line after every character is written, with a
// warning that says why and what to give.
TEST(ToolCommandLineTest, StartupWriterWarnsAboutTextThatWrapsEveryCharacter) {
  TempFolder folder;
  Put(folder, "desc.txt", "version = 2\nscripts = | | | | | start\n");
  const ToolRun run = RunTool(folder, KVR_AGI_PATH, "desc.txt kvr.agi");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder / "kvr.agi"));
  EXPECT_NE(run.err.find("desc.txt: warning: lines wrap by width"), std::string::npos) << run.err;
  Put(folder, "desc.txt", "version = 2\nwrap-width = 560\n");
  EXPECT_EQ(RunTool(folder, KVR_AGI_PATH, "desc.txt kvr.agi").err, "");
}

// The assembler writes a script that most likely does not do what its source means, and says
// why on standard error: a call's name with a '%', which the call loads as it stands, and a value
// read from a register the statement does not set.
TEST(ToolCommandLineTest, AssemblerWarnsOfANameItDoesNotFormatAndAStaleRegister) {
  TempFolder folder;
  Put(folder, "start.kvs",
      "int n\n"
      "call(\"part%d.spt\", n)\n"
      "n = int(Text.IsRevealComplete())\n");
  const ToolRun run = RunTool(folder, KVR_ASM_PATH, "start.kvs");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder / "start.spt"));
  EXPECT_NE(run.err.find("start.kvs:2: warning: call does not format its script name: it loads "
                         "\"part%d.spt\""),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("start.kvs:3: warning: 'Text.IsRevealComplete' sets ResultStatus"),
            std::string::npos)
      << run.err;
  Put(folder, "start.kvs",
      "int n\n"
      "callat(0, \"part%d.spt\", n)\n"
      "n = int(Random(3, 0))\n");
  EXPECT_EQ(RunTool(folder, KVR_ASM_PATH, "start.kvs").err, "");
}

// The animation writer appends its trailer to a copy of the picture, refuses a picture that
// has one already, and names the picture it cannot read.
TEST(ToolCommandLineTest, AnimationWriterAppendsTheTrailerToAPicture) {
  TempFolder folder;
  const std::vector<uint8_t> cells =
      kvr::tools::WriteBmpPicture(60, 10, std::vector<uint32_t>(600, 0xFF808080));
  Put(folder, "cells.bmp", std::string(cells.begin(), cells.end()));
  Put(folder, "desc.txt", "frame-width = 20\nframe-height = 10\nframes = 3\n");
  ToolRun run = RunTool(folder, KVR_ANIM_PATH, "desc.txt cells.bmp button.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string made = ReadAll(folder / "button.bmp");
  EXPECT_EQ(made.substr(0, cells.size()), std::string(cells.begin(), cells.end()));
  EXPECT_EQ(made.size(), cells.size() + 3 * 88 + 20);
  EXPECT_EQ(made.substr(made.size() - 8), "ANIMV450");
  run = RunTool(folder, KVR_ANIM_PATH, "desc.txt button.bmp again.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("desc.txt: button.bmp already ends with an animation trailer"),
            std::string::npos)
      << run.err;
  run = RunTool(folder, KVR_ANIM_PATH, "desc.txt missing.bmp out.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot read the picture missing.bmp"), std::string::npos) << run.err;
  run = RunTool(folder, KVR_ANIM_PATH, "desc.txt out.bmp");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("usage: kvr-anim DESCRIPTION PICTURE OUTPUT"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(folder / "again.bmp"));
  EXPECT_FALSE(fs::exists(folder / "out.bmp"));
}

TEST(ToolCommandLineTest, SkipMapWriterMakesAnEmptyMapWithoutADescription) {
  TempFolder folder;
  const ToolRun run = RunTool(folder, KVR_SKIPMAP_PATH, "skip.map");
  ASSERT_EQ(run.status, 0) << run.err;
  SkipMap map(folder.Path());
  ASSERT_TRUE(map.Load());
  EXPECT_TRUE(map.entries.empty());
}

TEST(ToolCommandLineTest, WritersPrintTheirKeys) {
  TempFolder folder;
  const ToolRun run = RunTool(folder, KVR_AGI_PATH, "--keys");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("display-mode = int 0-7\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("user-subpath = text\n"), std::string::npos) << run.out;
}

TEST(ToolCommandLineTest, PackListOfAFileThatIsNoArchivePrintsOnlyWhy) {
  TempFolder folder;
  Put(folder, "notes.txt", std::string(4000, 'x') + "\n");
  const ToolRun run = RunTool(folder, KVR_PACK_PATH, "list notes.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("notes.txt: not a pack archive: "), std::string::npos) << run.err;
}

// A game maker packs an animated picture and a still one with -z, as the tools are used: the
// engine's sprite reads the animated picture's frames from the archive (the picture is stored as
// it is, and kvr-pack says so), while the still picture is stored as ZLC3 and loads. Compressing
// the animated picture alone is refused with the reason, and nothing is written.
TEST(ToolCommandLineTest, AnAnimatedPicturePackedWithZKeepsItsFrames) {
  TempFolder folder;
  const std::vector<uint8_t> cells =
      kvr::tools::WriteBmpPicture(60, 10, std::vector<uint32_t>(600, 0xFF808080));
  const std::vector<uint8_t> still =
      kvr::tools::WriteBmpPicture(16, 16, std::vector<uint32_t>(256, 0xFF204060));
  Put(folder, "cells.bmp", std::string(cells.begin(), cells.end()));
  Put(folder, "desc.txt", "frame-width = 20\nframe-height = 10\nframes = 3\n");
  fs::create_directories(folder / "pictures");
  Put(folder, "pictures/still.bmp", std::string(still.begin(), still.end()));
  Put(folder, "kvr.agi.txt",
      "version = 2\nscripts = | | | | | start\narchives = pictures.pak\n"
      "game-info = | 圧縮した絵の枠 |\n");
  Put(folder, "global.kvs", ".globaldata\n");
  Put(folder, "start.kvs",
      "sprite moving, still\n"
      "Sprite.Load(still, \"still.bmp\")\n"
      "Sprite.Load(moving, \"anim.bmp\")\n"
      "return int(Sprite.GetFrameCount(moving))\n");
  const struct {
    const char* tool;
    const char* args;
  } steps[] = {
      {KVR_ANIM_PATH, "desc.txt cells.bmp pictures/anim.bmp"},
      {KVR_PACK_PATH, "create -z pictures.pak pictures"},
      {KVR_AGI_PATH, "kvr.agi.txt kvr.agi"},
      {KVR_SKIPMAP_PATH, "skip.map"},
      {KVR_ASM_PATH, "-o global.dat global.kvs"},
      {KVR_ASM_PATH, "-o start.spt start.kvs"},
  };
  ToolRun packed;
  for (const auto& step : steps) {
    const ToolRun run = RunTool(folder, step.tool, step.args);
    ASSERT_EQ(run.status, 0) << step.args << "\n" << run.err;
    if (std::string(step.args).rfind("create", 0) == 0) packed = run;
  }
  EXPECT_NE(packed.out.find("2 entries\n"), std::string::npos) << packed.out;
  EXPECT_NE(packed.out.find("anim.bmp: stored uncompressed: an animated picture"),
            std::string::npos)
      << packed.out;
  EXPECT_EQ(packed.out.find("still.bmp: stored uncompressed"), std::string::npos) << packed.out;
  fs::remove_all(folder / "pictures");

  // The still picture went in as ZLC3, the animated one as it was made.
  ASSERT_EQ(RunTool(folder, KVR_PACK_PATH, "extract -k pictures.pak kept").status, 0);
  EXPECT_EQ(ReadAll(folder / "kept/still.bmp").substr(0, 4), "ZLC3");
  const std::string animated = ReadAll(folder / "kept/anim.bmp");
  EXPECT_EQ(animated.size(), cells.size() + 3 * 88 + 20);
  EXPECT_EQ(animated.substr(animated.size() - 8), "ANIMV450");

  const ToolRun game = RunTool(folder, KVR_HEADLESS_PATH, ". start.spt");
  EXPECT_EQ(game.status, 3) << game.err;
  EXPECT_EQ(game.err.find("失敗"), std::string::npos) << game.err;

  const ToolRun refused = RunTool(folder, KVR_PACK_PATH, "compress kept/anim.bmp anim.z");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("kept/anim.bmp: an animated picture: the engine reads its animation "
                             "from the end of the file as stored"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(folder / "anim.z"));
  EXPECT_EQ(RunTool(folder, KVR_PACK_PATH, "compress cells.bmp cells.z").status, 0);
  EXPECT_EQ(ReadAll(folder / "cells.z").substr(0, 4), "ZLC3");
}

}  // namespace
