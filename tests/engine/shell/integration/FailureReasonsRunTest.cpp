// Runs games with `kvr --headless` and reads what their makers are told when a file, a track or
// a program the game asks for cannot be used: the file at fault and the reason, on standard
// error, while the game sees the same result as before (a runtime error, or nothing at all).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/shell/StartupConfig.h"
#include "platform/video/PngWriter.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/support/JpegPicture.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"
#include "tools/StartupFileWriter.h"

namespace fs = std::filesystem;

namespace {

using kvr_run::Outcome;
using kvr_run::RunKvr;

constexpr char kGoneOn[] = "box [続き] 続いた";

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path.string(), bytes));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// What stands at a path the game reads.
enum class Thing { kNothing, kFolder, kFifo };

void Place(Thing thing, const fs::path& path) {
  if (thing == Thing::kFolder) fs::create_directories(path);
  if (thing == Thing::kFifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
}

// The words the maker reads for each thing.
std::string Told(Thing thing) {
  switch (thing) {
    case Thing::kNothing:
      return "missing";
    case Thing::kFolder:
      return "a folder, not a file";
    case Thing::kFifo:
      return "a FIFO, no regular file";
  }
  return {};
}

// One second of quiet 16-bit stereo at 22050 Hz.
std::vector<uint8_t> QuietWave() {
  return kvr::tools::SoundFiles::Wave16(22050, 2, std::vector<int16_t>(2 * 22050, 0));
}

// ---- CD tracks ----------------------------------------------------------------------------------

// A game that plays CD track `track` and then shows a box; its start-up file turns the CD on (or
// off) and names the disc by "marker.txt" and its folder "GAME".
fs::path WriteCdGame(const TempFolder& folder, int track, bool cdOn) {
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Cd",
                              "Cd.CdPlay(" + std::to_string(track) +
                                  ", false)\n"
                                  "MessageBox(\"続き\", \"続いた\")\n"
                                  "return\n",
                              [cdOn](StartupFile& startup) {
                                startup.cdByte = cdOn ? 1 : 0;
                                startup.folders = {"GAME"};
                                startup.gameInfo[0] = "marker.txt";
                              });
  return game;
}

// A track that cannot be played leaves the game running in silence and names the track, its file
// and the reason; a track that plays says nothing.
TEST(FailureReasonsRunTest, ACdTrackThatDoesNotPlaySaysWhy) {
  const std::string ogg = "GAME/track02.ogg";
  const std::string wav = "GAME/track02.wav";
  const struct {
    const char* name;
    bool cdOn;
    bool disc;  // the disc's marker is in the CD root
    std::function<void(const fs::path& cd)> tracks;
    std::string told;  // after "kvr: CD track 2 is not played: "; the root is put for {root}
  } cases[] = {
      {"the CD turned off in the start-up file",
       false,
       true,
       {},
       "the CD drive is not open (kvr.agi's cd setting is 0)"},
      {"no disc with the game's marker", true, false, {}, "no game CD was found"},
      {"no file for the track",
       true,
       true,
       {},
       "neither {root}/" + ogg + " nor {root}/" + wav + " can be read"},
      {"a folder in place of the track", true, true,
       [](const fs::path& cd) { fs::create_directories(cd / "GAME/track02.wav"); },
       "neither {root}/" + ogg + " nor {root}/" + wav + " can be read"},
      {"an Ogg file the decoder does not open", true, true,
       [](const fs::path& cd) { WriteText(cd / "GAME/track02.ogg", "OggS but no stream"); },
       "{root}/" + ogg + ": the Ogg Vorbis decoder does not open it"},
      {"a WAV file that is no RIFF file", true, true,
       [](const fs::path& cd) { WriteText(cd / "GAME/track02.wav", "not a wave at all"); },
       "{root}/" + wav + ": not a WAV file whose format and data chunks can be read"},
      {"a WAV file of 24-bit samples", true, true,
       [](const fs::path& cd) {
         const std::vector<uint8_t> samples(3 * 2 * 2205, 0);
         WriteBytes(cd / "GAME/track02.wav",
                    kvr::tools::SoundFiles::Wave(22050, 24, 2, samples.data(), samples.size()));
       },
       "{root}/" + wav + ": 24 bits per sample; the engine plays PCM"},
      {"a track that plays", true, true,
       [](const fs::path& cd) { WriteBytes(cd / "GAME/track02.wav", QuietWave()); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteCdGame(folder, 2, c.cdOn);
    const fs::path cd = folder / "cd";
    fs::create_directories(cd / "GAME");
    if (c.disc) WriteText(cd / "marker.txt", "disc");
    if (c.tracks) c.tracks(cd);
    const std::string root = cd.string();
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"},
                                   [root] { ::setenv("KVR_CD_ROOT", root.c_str(), 1); });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
    const std::string prefix = "kvr: CD track 2 is not played: ";
    if (c.told.empty()) {
      EXPECT_EQ(outcome.err.find(prefix), std::string::npos) << outcome.err;
      continue;
    }
    std::string told = c.told;
    for (size_t at = told.find("{root}"); at != std::string::npos; at = told.find("{root}")) {
      told.replace(at, 6, root);
    }
    EXPECT_NE(outcome.err.find(prefix + told), std::string::npos) << outcome.err;
  }
}

// ---- List, record and shard files
// -----------------------------------------------------------------

// A game whose start script runs `start` and then shows a box (never reached when `start` ends
// the engine); `startup` changes its start-up file.
fs::path WriteStartGame(const TempFolder& folder, const std::string& start,
                        const std::function<void(StartupFile&)>& startup = {}) {
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Reasons", start + "MessageBox(\"続き\", \"続いた\")\nreturn\n",
                              startup);
  return game;
}

// A data file a statement reads (a list, a record file, a shard file, a picture) that is missing,
// a folder or a FIFO is named with what it is before the statement's runtime error, which stays
// as it was.
TEST(FailureReasonsRunTest, ADataFileThatDoesNotLoadIsNamedWithWhatItIs) {
  const struct {
    const char* name;
    std::string start;
    const char* file;
    Thing thing;
    std::string runtimeError;
  } cases[] = {
      {"a sprite list", "sprite s\nSprite.LoadList(s, \"faces.txt\")\n", "faces.txt",
       Thing::kNothing, "ﾘｽﾄﾌｧｲﾙfaces.txtのﾛｰﾄﾞに失敗しました"},
      {"a sound list", "sound s\nSound.SoundLoadList(s, \"se.txt\")\n", "se.txt", Thing::kFifo,
       "ﾘｽﾄﾌｧｲﾙse.txtのﾛｰﾄﾞに失敗しました"},
      {"a string list", "stringlist l\nListString.LoadList(l, \"names.txt\")\n", "names.txt",
       Thing::kFolder, "ファイル[ names.txt ]のロードに失敗しました"},
      {"a record file", "rects r\nRectList.LoadRectRecords(r, \"areas.dat\")\n", "areas.dat",
       Thing::kNothing, "ファイル[ areas.dat ]のロードに失敗しました"},
      {"a record file that is a FIFO", "rects r\nRectList.LoadRectRecords(r, \"areas.dat\")\n",
       "areas.dat", Thing::kFifo, "ファイル[ areas.dat ]のロードに失敗しました"},
      {"a record list", "rects r\nRectList.LoadRectRecordList(r, \"areas.txt\")\n", "areas.txt",
       Thing::kFolder, "areas.txt"},
      {"a shard file",
       "sprite a, b\nSprite.CreateRenderTarget(a, 64, 64, false, true)\n"
       "Sprite.CreateRenderTarget(b, 64, 64, false, true)\n"
       "Sprite.TextScroll(a, b, \"shards.txt\", 1.0, 1.0)\n",
       "shards.txt", Thing::kNothing, "テキスト[ shards.txt ]をロードできませんでした"},
      {"a picture that is a folder", "sprite s\nSprite.Load(s, \"face.bmp\")\n", "face.bmp",
       Thing::kFolder, "ﾌｧｲﾙ[ face.bmp ]のﾛｰﾄﾞに失敗しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(folder, c.start);
    Place(c.thing, game / c.file);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    const std::string told = "kvr: " + (game / c.file).string() + ": " + Told(c.thing) + "\n";
    const size_t toldAt = outcome.err.find(told);
    EXPECT_NE(toldAt, std::string::npos) << outcome.err;
    const size_t errorAt = outcome.err.find("kvr: runtime error: ");
    EXPECT_NE(errorAt, std::string::npos) << outcome.err;
    EXPECT_LT(toldAt, errorAt) << outcome.err;
    EXPECT_NE(outcome.err.find(c.runtimeError), std::string::npos) << outcome.err;
  }
}

// ---- Files too large ---------------------------------------------------------------------------

// A file of 2 GiB, all holes: the engine reads its size, never its bytes.
void PlaceHugeFile(const fs::path& path, const std::vector<uint8_t>& head = {}) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size())) << path;
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(head.size()) + (off_t{1} << 31)), 0) << path;
  ::close(fd);
}

// A pack archive whose one entry, `name`, holds 2 GiB of holes.
void PlaceHugeArchiveEntry(const fs::path& path, const std::string& name) {
  std::vector<uint8_t> head(4 + 64, 0);
  head[0] = 1;      // one entry
  head[4] = 68;     // its data right after the directory
  head[11] = 0x80;  // 2^31 bytes
  std::copy(name.begin(), name.end(), head.begin() + 12);
  PlaceHugeFile(path, head);
}

// A data file larger than the engine reads says so, with the bound, before the failure the game
// sees (the statement's runtime error, or the end of start-up).
TEST(FailureReasonsRunTest, AFileTooLargeSaysHowLargeAFileMayBe) {
  const std::string larger = "larger than 2147483647 bytes\n";
  const struct {
    const char* name;
    std::string start;
    const char* file;  // placed with 2 GiB
    std::function<void(const fs::path& game)> also;
    std::function<void(StartupFile&)> startup;
    std::string told;  // after "kvr: {game}/"; empty: the file and ": " + larger
  } cases[] = {
      {"a picture", "sprite s\nSprite.Load(s, \"face.bmp\")\n", "face.bmp", {}, {}, ""},
      {"a sound", "sound s\nSound.SoundLoad(s, \"se.wav\")\n", "se.wav", {}, {}, ""},
      {"a stream", "Stream.StreamOpen(\"bgm.wav\")\n", "bgm.wav", {}, {}, ""},
      {"a MIDI file", "Midi.MidiLoad(\"song.mid\")\n", "song.mid", {}, {}, ""},
      {"a list", "stringlist l\nListString.LoadList(l, \"names.txt\")\n", "names.txt", {}, {}, ""},
      {"a script", "call(\"sub.spt\")()\n", "sub.spt", {}, {}, ""},
      {"a rectangle list",
       "rects r\nRectList.LoadRectRecords(r, \"areas.dat\")\n",
       "areas.dat",
       {},
       {},
       ""},
      {"a file of a rectangle list's list",
       "rects r\nRectList.LoadRectRecordList(r, \"a.txt\")\n",
       "areas.dat",
       [](const fs::path& game) { WriteText(game / "a.txt", "areas.dat\r\n"); },
       {},
       ""},
      {"global data", "", "global.dat", {}, {}, ""},
      {"a cursor", "Cursor.LoadCursor(0, \"arrow.cur\")\n", "arrow.cur", {}, {}, ""},
      {"a packed picture", "sprite s\nSprite.Load(s, \"face.bmp\")\n", nullptr,
       [](const fs::path& game) { PlaceHugeArchiveEntry(game / "pictures.pak", "face.bmp"); },
       [](StartupFile& s) { s.archives = {"pictures.pak"}; },
       "pictures.pak: entry face.bmp is " + larger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(folder, c.start, c.startup);
    if (c.also) c.also(game);
    if (c.file != nullptr) PlaceHugeFile(game / c.file);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    const std::string told = c.told.empty() ? std::string(c.file) + ": " + larger : c.told;
    EXPECT_NE(outcome.err.find("kvr: " + game.string() + "/" + told), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("cannot be read"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
  }
}

// ---- Cursors and pack archives -----------------------------------------------------------------

// A folder where a cursor file or a pack archive should be is named as a folder, and a FIFO as a
// FIFO, before the runtime error that follows.
TEST(FailureReasonsRunTest, WhatStandsInPlaceOfACursorOrAnArchiveIsNamed) {
  const struct {
    const char* name;
    std::string start;
    const char* file;
    Thing thing;
    std::function<void(StartupFile&)> startup;
    std::string told;  // after "kvr: {game}/FILE: "
  } cases[] = {
      {"a folder for a cursor",
       "Cursor.LoadCursor(0, \"arrow.cur\")\n",
       "arrow.cur",
       Thing::kFolder,
       {},
       "a folder, not a file"},
      {"a folder for a cursor beside packed pictures", "Cursor.LoadCursor(0, \"arrow.cur\")\n",
       "arrow.cur", Thing::kFolder, [](StartupFile& s) { s.archives = {"pictures.pak"}; },
       "a folder, not a file"},
      {"a folder for a pack archive", "sprite s\nSprite.Load(s, \"face.bmp\")\n", "pictures.pak",
       Thing::kFolder, [](StartupFile& s) { s.archives = {"pictures.pak"}; },
       "a folder, not a pack archive"},
      {"a FIFO for a pack archive", "sprite s\nSprite.Load(s, \"face.bmp\")\n", "pictures.pak",
       Thing::kFifo, [](StartupFile& s) { s.archives = {"pictures.pak"}; }, Told(Thing::kFifo)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(folder, c.start, c.startup);
    Place(c.thing, game / c.file);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 255) << outcome.err;
    const size_t toldAt =
        outcome.err.find("kvr: " + (game / c.file).string() + ": " + c.told + "\n");
    EXPECT_NE(toldAt, std::string::npos) << outcome.err;
    EXPECT_LT(toldAt, outcome.err.find("kvr: runtime error: ")) << outcome.err;
    EXPECT_EQ(outcome.err.find("missing"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("cannot read"), std::string::npos) << outcome.err;
  }
}

// ---- The game's own files ----------------------------------------------------------------------

// A file the game opens or copies that is there but cannot be used says why, as does every file
// that cannot be opened for writing (the player's data would be lost); a file that is not there to
// read is the game's to test and is not told. The game sees the same results as before.
TEST(FailureReasonsRunTest, AFileTheGameOpensOrCopiesSaysWhyItCannot) {
  const std::string tested =
      "PushResults\nif (ResultStatus) { MessageBox(\"結果\", \"開いた\") }\n";
  const struct {
    const char* name;
    std::string start;
    std::function<void(const fs::path& game)> prepare;
    std::string told;    // after "kvr: "; {game} is the game's folder; empty: nothing told
    std::string silent;  // a text that must not be on stderr
  } cases[] = {
      {"a folder opened for writing", "file f\nFile.OpenForWrite(f, \"notes\")\n" + tested,
       [](const fs::path& game) { fs::create_directories(game / "notes"); },
       "start.spt: opening \"{game}/notes\" for writing failed: it is a folder", ""},
      {"a file in a folder that is not there, opened for writing",
       "file f\nFile.OpenForWrite(f, \"notes/a.dat\")\n" + tested,
       {},
       "start.spt: opening \"{game}/notes/a.dat\" for writing failed: its folder does not exist",
       ""},
      {"a folder opened for reading", "file f\nFile.OpenForRead(f, \"notes\")\n" + tested,
       [](const fs::path& game) { fs::create_directories(game / "notes"); },
       "start.spt: opening \"{game}/notes\" for reading failed: it is a folder", ""},
      {"a FIFO opened for reading", "file f\nFile.OpenForRead(f, \"notes\")\n" + tested,
       [](const fs::path& game) { Place(Thing::kFifo, game / "notes"); },
       "start.spt: opening \"{game}/notes\" for reading failed: it is a FIFO, no regular file", ""},
      {"a file that is not there, opened for reading",
       "file f\nFile.OpenForRead(f, \"notes\")\n" + tested,
       {},
       "",
       "for reading failed"},
      {"a copy into a folder", "File.CopyFileTo(\"a.txt\", \"notes\")\n",
       [](const fs::path& game) {
         WriteText(game / "a.txt", "words");
         fs::create_directories(game / "notes");
       },
       "{game}/notes: is a folder, not a file; nothing copied", ""},
      {"a copy from a FIFO", "File.CopyFileTo(\"notes\", \"b.txt\")\n",
       [](const fs::path& game) { Place(Thing::kFifo, game / "notes"); },
       "{game}/notes: a FIFO, no regular file; nothing copied", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(folder, c.start);
    if (c.prepare) c.prepare(game);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("box [結果] 開いた"), std::string::npos) << outcome.err;
    if (!c.silent.empty()) {
      EXPECT_EQ(outcome.err.find(c.silent), std::string::npos) << outcome.err;
    }
    if (c.told.empty()) continue;
    std::string told = c.told;
    told.replace(told.find("{game}"), 6, game.string());
    EXPECT_NE(outcome.err.find("kvr: " + told + "\n"), std::string::npos) << outcome.err;
  }
}

// A start-up file that is a FIFO is named as one, not as missing.
TEST(FailureReasonsRunTest, AStartupFileThatIsAFifoIsNamedAsOne) {
  TempFolder folder;
  const fs::path game = WriteStartGame(folder, "");
  fs::remove(game / "kvr.agi");
  Place(Thing::kFifo, game / "kvr.agi");
  const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_NE(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: " + (game / "kvr.agi").string() + ": a FIFO, no regular file"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("missing"), std::string::npos) << outcome.err;
}

// A game that keeps its player's files in the user-files folder (engine option 5) reads its skip
// map there: when it is missing, the box and standard error name that one file, not the skip map
// beside the game.
TEST(FailureReasonsRunTest, AMissingSkipMapInTheUserFilesFolderIsNamedOnce) {
  TempFolder folder;
  const fs::path game = WriteStartGame(folder, "", [](StartupFile& startup) {
    startup.engineOptions.assign(6, false);
    startup.engineOptions[5] = true;  // the user-files folder
    startup.userFolderSubPath = "Game";
  });
  const fs::path documents = folder / "documents";
  fs::create_directories(documents / "Game");
  const Outcome outcome =
      RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"},
             [documents] { ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1); });
  EXPECT_EQ(outcome.status, 255) << outcome.err;
  const std::string read = (documents / "Game" / "skip.map").string();
  EXPECT_NE(outcome.err.find("kvr: " + read + ": missing"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("スキップマップのロードに失敗しました\n" + read), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find((game / "skip.map").string()), std::string::npos) << outcome.err;
}

// ---- Fonts
// -------------------------------------------------------------------------------------------

// The IPA gothic of the fonts-ipafont-gothic package, which the engine's faces map to.
constexpr char kGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Writes a fontconfig file that knows the fonts of `fonts` only, with its cache in `cache`.
void WriteFontConfig(const fs::path& file, const fs::path& fonts, const fs::path& cache) {
  fs::create_directories(fonts);
  fs::create_directories(cache);
  WriteText(
      file,
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
          fonts.string() + "</dir><cachedir>" + cache.string() + "</cachedir></fontconfig>\n");
}

// Text whose font cannot be had is drawn as boxes and says why, once however often it is drawn:
// no font file at all, or one that fontconfig lists but FreeType does not read (a file damaged
// since fontconfig looked at it).
TEST(FailureReasonsRunTest, TextWithoutAUsableFontSaysWhyOnce) {
  if (!fs::exists(kGothicFile)) GTEST_SKIP() << kGothicFile << " is not installed";
  const std::string start =
      "font f\nFont.Create(f, 24, \"ＭＳ ゴシック\", false, false)\n"
      "Font.DrawText(f, 0, 0, false, \"あいう\")\nFont.DrawText(f, 0, 40, false, \"えお\")\n";
  const struct {
    const char* name;
    bool font;     // a copy of the gothic is among the fonts
    bool damaged;  // the copy is cut short after fontconfig has listed it
    std::string told;
  } cases[] = {
      {"no font file", false, false,
       "kvr: fontconfig finds no font file for the face \"ＭＳ ゴシック\", nor for IPAGothic: text "
       "is drawn as boxes\n"},
      {"a font file cut short", true, true,
       "kvr: the font file {fonts}/gothic.ttf cannot be used (FreeType does not read it as a "
       "font (error "},
      {"a font that reads", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(folder, start);
    const fs::path fonts = folder / "fonts";
    const fs::path config = folder / "fonts.conf";
    WriteFontConfig(config, fonts, folder / "font-cache");
    if (c.font) fs::copy_file(kGothicFile, fonts / "gothic.ttf");
    const std::string configPath = config.string();
    const auto withFonts = [configPath] { ::setenv("FONTCONFIG_FILE", configPath.c_str(), 1); };
    const std::vector<std::string> args = {game.string(), "--headless", "--time-limit", "20000"};
    if (c.damaged) {
      // The first run has fontconfig list the whole font; then the file is cut in its place,
      // which leaves its folder's time, and so fontconfig's list, as they were.
      const Outcome listed = RunKvr(folder, args, withFonts);
      ASSERT_EQ(listed.status, 0) << listed.err;
      fs::resize_file(fonts / "gothic.ttf", 100);
    }
    const Outcome outcome = RunKvr(folder, args, withFonts);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
    if (c.told.empty()) {
      EXPECT_EQ(outcome.err.find("font"), std::string::npos) << outcome.err;
      continue;
    }
    std::string told = c.told;
    const size_t at = told.find("{fonts}");
    if (at != std::string::npos) told.replace(at, 7, fonts.string());
    const size_t first = outcome.err.find(told);
    EXPECT_NE(first, std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(told, first + 1), std::string::npos)
        << "told twice: " << outcome.err;
  }
}

// ---- The registry store ------------------------------------------------------------------------

// A registry store that cannot be changed says which file stops it and why; the game's write
// failure is shown to the player as before.
TEST(FailureReasonsRunTest, ARegistryStoreThatCannotBeChangedSaysWhy) {
  const struct {
    const char* name;
    std::function<void(const fs::path& config)> prepare;
    std::string why;  // after the lock file's name
  } cases[] = {
      {"the configuration folder is a file",
       [](const fs::path& config) { WriteText(config, "not a folder"); },
       " cannot be opened (Not a directory)"},
      {"the lock file is a folder",
       [](const fs::path& config) { fs::create_directories(config / "kvr/registry.lock"); },
       " cannot be opened (Is a directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game =
        WriteStartGame(folder,
                       "Registry.CreateRegistryKey(1, \"Software\\\\Reasons\")\n"
                       "int v\nv = 5\nRegistry.WriteRegistryValue(\"x\", v, 1)\n");
    const fs::path config = folder / "config";
    c.prepare(config);
    const std::string configPath = config.string();
    const Outcome outcome =
        RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"},
               [configPath] { ::setenv("XDG_CONFIG_HOME", configPath.c_str(), 1); });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string store = (config / "kvr/registry").string();
    EXPECT_NE(outcome.err.find("kvr: registry store " + store +
                               ": cannot be changed: its lock file " + store + ".lock" + c.why),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("box [] レジストリの値[ x ]の書き込みに失敗しました"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
  }
}

// ---- Programs ----------------------------------------------------------------------------------

// A program that cannot start is named with the reason before the runtime error that ends the
// engine.
TEST(FailureReasonsRunTest, AProgramThatCannotStartSaysWhy) {
  const struct {
    const char* name;
    const char* statement;
    const char* program;
    std::function<void(const fs::path& game)> prepare;
    std::string why;     // after "kvr: PROGRAM: cannot be started: "; {program} is its path
    bool named = false;  // the game names the program by its name alone, not by its path
  } cases[] = {
      {"no program there",
       "RunProgram",
       "tool",
       {},
       "no program at {program} (No such file or directory)"},
      {"no program there, named alone",
       "RunProgram",
       "tool",
       {},
       "no program at {program} (No such file or directory)",
       true},
      {"no program there, waited for",
       "RunProgramWait",
       "tool",
       {},
       "no program at {program} (No such file or directory)"},
      {"a text file marked as a program", "RunProgram", "tool.txt",
       [](const fs::path& game) {
         WriteText(game / "tool.txt", "just words\n");
         fs::permissions(game / "tool.txt", fs::perms::owner_all);
       },
       "{program} is not a program for this system (Exec format error)"},
      {"a program without the right to run", "RunProgramWait", "tool.sh",
       [](const fs::path& game) {
         WriteText(game / "tool.sh", "#!/bin/sh\nexit 0\n");
         fs::permissions(game / "tool.sh", fs::perms::owner_read | fs::perms::owner_write);
       },
       "{program}: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    fs::create_directories(game);
    const std::string program = (game / c.program).string();
    const std::string named = c.named ? c.program : program;
    kvr_run::WriteOneScriptGame(game, "Programs",
                                std::string(c.statement) + "(\"" + named + "\")\nreturn\n");
    if (c.prepare) c.prepare(game);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    std::string why = c.why;
    why.replace(why.find("{program}"), 9, program);
    const size_t toldAt = outcome.err.find("kvr: " + named + ": cannot be started: " + why);
    EXPECT_NE(toldAt, std::string::npos) << outcome.err;
    const size_t errorAt = outcome.err.find("kvr: runtime error: " + named);
    EXPECT_NE(errorAt, std::string::npos) << outcome.err;
    EXPECT_LT(toldAt, errorAt) << outcome.err;
    EXPECT_EQ(outcome.status, 255) << outcome.err;
  }
}

// ---- Images of the user folder
// ----------------------------------------------------------------------

// An image that is not saved, or not loaded from the user folder, is named with the reason; the
// statement's result stays false and the game goes on.
TEST(FailureReasonsRunTest, AUserFolderImageThatFailsSaysWhy) {
  const std::string saveInto = "sprite s\nSprite.Load(s, \"face.bmp\")\nSprite.SaveImage(s, ";
  const std::string load = "sprite s\nSprite.LoadFromUserFolder(s, false, ";
  const struct {
    const char* name;
    std::string start;
    const char* file;
    std::function<void(const fs::path& game)> prepare;
    std::string told;
  } cases[] = {
      {"saved into a folder that is not there",
       saveInto + "\"shots/a.bmp\")\n",
       "shots/a.bmp",
       {},
       "the image cannot be saved: No such file or directory"},
      {"saved from a sprite without a picture",
       "sprite s\nSprite.SaveImage(s, \"a.bmp\")\n",
       "a.bmp",
       {},
       "the image is not saved: the sprite holds no picture"},
      {"loaded from a file that is not there",
       load + "\"b.bmp\")\n",
       "b.bmp",
       {},
       "the user-folder image cannot be loaded: missing"},
      {"loaded from a folder", load + "\"b.bmp\")\n", "b.bmp",
       [](const fs::path& game) { fs::create_directories(game / "b.bmp"); },
       "the user-folder image cannot be loaded: a folder, not a file"},
      {"loaded from a damaged picture", load + "\"b.bmp\")\n", "b.bmp",
       [](const fs::path& game) { WriteText(game / "b.bmp", "BM and nothing after"); },
       "the user-folder image cannot be loaded: a BMP file whose headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteStartGame(
        folder, c.start + "PushResults\nif (ResultStatus) { MessageBox(\"結果\", \"成功\") }\n");
    WriteBytes(game / "face.bmp", kvr::tools::WriteBmpPicture(4, 4, std::vector<uint32_t>(16)));
    if (c.prepare) c.prepare(game);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("kvr: " + (game / c.file).string() + ": " + c.told),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("box [結果] 成功"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
  }
}

// ---- Pictures in GDI mode and streams ---------------------------------------------------------

// A run whose file is refused says `told` of it, on a line of its own before the statement's
// runtime error, which ends the game; with `told` empty, the file loads, unnamed, and the game
// goes on. Never the reason-less "could not be loaded".
void ExpectToldOrLoaded(const Outcome& outcome, const fs::path& file, const std::string& told) {
  EXPECT_EQ(outcome.err.find("could not be loaded"), std::string::npos) << outcome.err;
  if (told.empty()) {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("kvr: " + file.string()), std::string::npos) << outcome.err;
    return;
  }
  EXPECT_EQ(outcome.status, 255) << outcome.err;
  const size_t toldAt = outcome.err.find("kvr: " + file.string() + ": " + told + "\n");
  EXPECT_NE(toldAt, std::string::npos) << outcome.err;
  EXPECT_LT(toldAt, outcome.err.find("kvr: runtime error: ")) << outcome.err;
}

// Four red pixels in BGRA order, two by two.
std::vector<uint8_t> RedPixels() {
  std::vector<uint8_t> bgra;
  for (int i = 0; i < 4; ++i) bgra.insert(bgra.end(), {0, 0, 255, 255});
  return bgra;
}

std::vector<uint8_t> RedPng() {
  const std::vector<uint8_t> pixels = RedPixels();
  std::vector<uint8_t> png;
  EXPECT_TRUE(video::PngWriter::Encode(2, 2, 8, pixels.data(), false, &png));
  return png;
}

std::vector<uint8_t> RedJpeg() {
  return testjpeg::Encode(2, 2, RedPixels());
}

// An uncompressed 32-bit TGA without a footer: an 18-byte header, then the rows.
std::vector<uint8_t> RedTga() {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = 2;
  bytes[14] = 2;
  bytes[16] = 32;
  bytes[17] = 8;  // 8 bits of alpha
  const std::vector<uint8_t> pixels = RedPixels();
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// A picture that GDI mode does not load is named with what its bytes are, whatever its name
// says, before the statement's runtime error; a BMP loads. The same pictures load in Direct3D
// mode.
TEST(FailureReasonsRunTest, APictureGdiModeDoesNotLoadIsNamedByWhatItIs) {
  const std::string only = "GDI mode loads BMP pictures only; ";
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0};
  const struct {
    const char* name;
    const char* file;
    std::vector<uint8_t> bytes;
    std::string told;  // after "kvr: {game}/FILE: "; empty: the picture loads
  } cases[] = {
      {"a PNG", "red.png", RedPng(), only + "this is a PNG"},
      {"a JPEG", "red.jpg", RedJpeg(), only + "this is a JPEG"},
      {"a TGA", "red.tga", RedTga(), only + "this is a TGA"},
      {"a PNG named as a BMP", "red.bmp", RedPng(), only + "this is a PNG"},
      {"a GIF", "red.gif", gif, only + "this file does not begin with \"BM\" as BMP files do"},
      {"a BMP", "red.bmp", kvr::tools::WriteBmpPicture(2, 2, std::vector<uint32_t>(4, 0xFFFF0000u)),
       ""},
  };
  const auto gdi = [](StartupFile& startup) {
    startup.engineOptions.assign(6, false);
    startup.engineOptions[StartupConfig::kGdi] = true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game =
        WriteStartGame(folder, "sprite s\nSprite.Load(s, \"" + std::string(c.file) + "\")\n", gdi);
    WriteBytes(game / c.file, c.bytes);
    ExpectToldOrLoaded(RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"}),
                       game / c.file, c.told);
  }
  // Direct3D mode decodes the same files.
  TempFolder folder;
  const fs::path game = WriteStartGame(folder,
                                       "sprite a, b, c, d\nSprite.Load(a, \"red.png\")\n"
                                       "Sprite.Load(b, \"red.jpg\")\nSprite.Load(c, \"red.tga\")\n"
                                       "Sprite.Load(d, \"red.bmp\")\n");
  WriteBytes(game / "red.png", RedPng());
  WriteBytes(game / "red.jpg", RedJpeg());
  WriteBytes(game / "red.tga", RedTga());
  WriteBytes(game / "red.bmp", RedPng());
  const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("kvr: " + game.string()), std::string::npos) << outcome.err;
}

// A WAV file whose format record is `formatBytes` long (a PCM record padded with zeros), with
// `dataBytes` of 8-bit mono silence.
std::vector<uint8_t> PaddedWave(uint32_t formatBytes, uint32_t dataBytes) {
  const std::vector<uint8_t> plain = kvr::tools::SoundFiles::Wave(
      22050, 8, 1, std::vector<uint8_t>(dataBytes, 0x80).data(), dataBytes);
  std::vector<uint8_t> wave(plain.begin(), plain.begin() + 36);  // up to the end of the record
  wave.resize(20 + formatBytes, 0);
  for (int i = 0; i < 4; ++i) wave[16 + i] = static_cast<uint8_t>(formatBytes >> (8 * i));
  wave.insert(wave.end(), plain.begin() + 36, plain.end());
  const uint32_t riffBytes = static_cast<uint32_t>(wave.size() - 8);
  for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<uint8_t>(riffBytes >> (8 * i));
  return wave;
}

// A stream the loader refuses is named with what it checks before the statement's runtime
// error: its name's ending in lower case, its format record's size, its sound data of at least
// 4000 bytes. A WAV stream of exactly 4000 bytes plays.
TEST(FailureReasonsRunTest, AStreamThatIsRefusedSaysWhatTheLoaderChecks) {
  const struct {
    const char* name;
    const char* file;
    std::vector<uint8_t> bytes;
    std::string told;  // after "kvr: {game}/FILE: "; empty: the stream plays
  } cases[] = {
      {"3999 bytes of sound", "short.wav", PaddedWave(16, 3999),
       "a WAV stream needs at least 4000 bytes of sound data; this one has 3999"},
      {"a name in upper case", "UP.WAV", QuietWave(),
       "stream names end in \".wav\" or \".ogg\" in lower case; this one ends in \".WAV\""},
      {"an Ogg name in mixed case", "bgm.Ogg",
       kvr::tools::SoundFiles::OggVorbis(22050, 1, std::vector<int16_t>(22050, 0)),
       "stream names end in \".wav\" or \".ogg\" in lower case; this one ends in \".Ogg\""},
      {"a name without an ending", "bgm", QuietWave(),
       "stream names end in \".wav\" or \".ogg\" in lower case; this one has no ending"},
      {"a format record of 1025 bytes", "wide.wav", PaddedWave(1025, 8000),
       "a WAV stream's format record (at byte 20) holds at most 1024 bytes; this one has 1025"},
      {"4000 bytes of sound", "exact.wav", PaddedWave(16, 4000), ""},
      {"a format record of 1024 bytes", "wide.wav", PaddedWave(1024, 8000), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game =
        WriteStartGame(folder, "Stream.StreamOpen(\"" + std::string(c.file) + "\")\n");
    WriteBytes(game / c.file, c.bytes);
    ExpectToldOrLoaded(RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"}),
                       game / c.file, c.told);
  }
}

}  // namespace
