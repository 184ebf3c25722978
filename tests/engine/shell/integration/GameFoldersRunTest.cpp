// Runs games with `kvr --headless` and `kvr-headless` from a folder that is not the game's (an
// empty one): every file the game names, loose or packed, is found in the game's folders, as it is
// when the engine starts inside the game folder; a name that climbs out of them is refused still.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/movie/writer/MovieWriter.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/platform/movie/MovieClips.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpPictureWriter.h"
#include "tools/CursorFileWriter.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"
#include "tools/PackWriter.h"
#include "tools/SoundFiles.h"
#include "tools/StartupFileWriter.h"

namespace fs = std::filesystem;

namespace {

using kvr_run::Outcome;

// Builds small games on disk, runs a real engine process on each one and judges it by its exit
// status, its error output and the files it leaves. A `GameCase` holds what differs between games;
// `WriteGame` turns it into a folder, and `RunFrom` starts the engine on that folder with a second
// temporary folder as its current one. `WriteGame` ends each script with a message box, and the
// text below is how that box shows in the error output, so finding it proves that the script ran
// to its end. The tests differ in what else they look for in that output.
constexpr char kGoneOn[] = "box [続き] 続いた";

// Lists B (folders), C (archives) and D (override folders) of the start-up file, by entry.
enum Folder : size_t {
  // The values are positions in the start-up file's `folders` list and must keep their numbers. No
  // game here sets 8 or 9, so they have no name.
  kCdFolder = 0,
  kUserFolder = 1,
  kPictures = 2,
  kData = 3,
  kSounds = 4,
  kStreams = 5,
  kMidi = 6,
  kMovies = 7,
  // The root of the override folders: with "patch" here and "bg" as the pictures entry of
  // `overrides`, a picture is looked for in patch/bg.
  kOverrideBase = 10,
};
// Positions shared by two lists, `archives` and `overrides`, so one kind has the same index in
// both. They are not positions in `folders`: pictures are 0 here and 2 there.
enum Kind : size_t { kPictureKind, kDataKind, kSoundKind, kStreamKind, kMidiKind };

// A failed ASSERT returns from this helper only, so the caller goes on with the file missing; the
// test is still marked as failed. ASSERT also needs a function that returns void, as all the
// helpers using it here do.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path.string(), bytes));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Grows the list with empty strings when it is too short and leaves the other entries alone.
// Setting entry 10 of an empty list gives 11 entries, the first ten empty.
void SetEntry(std::vector<std::string>& list, size_t index, const std::string& value) {
  if (list.size() <= index) list.resize(index + 1);
  list[index] = value;
}

// Moves loose files of `folder` into the archive `archive` there, under their own names.
void PackInto(const fs::path& folder, const std::string& archive,
              const std::vector<std::string>& files) {
  // Each file is removed once it is added, so that the engine can find it in the archive only. The
  // removal comes before `Write`, so `AddFile` must have read the contents by the time it returns.
  // A file that cannot be added ends the helper with no archive written and the earlier files
  // already gone.
  kvr::tools::PackWriter pack;
  for (const std::string& name : files) {
    ASSERT_TRUE(pack.AddFile((folder / name).string(), name)) << name;
    fs::remove(folder / name);
  }
  ASSERT_TRUE(pack.Write((folder / archive).string()));
}

std::vector<uint8_t> Arrow() {
  kvr::tools::CursorPictureSpec picture;
  picture.width = 32;
  picture.height = 32;
  // One value for each pixel: the count must stay width times height.
  picture.argb.assign(32 * 32, 0xFFFFFFFFu);
  return kvr::tools::WriteCursorFile({picture});
}

std::vector<uint8_t> Face() {
  return kvr::tools::WriteBmpPicture(4, 4, std::vector<uint32_t>(16, 0xFF336699u));
}

std::vector<uint8_t> Quiet() {
  // 2205 pairs of samples at 22050 a second: a tenth of a second of silence, so that playing it
  // holds up no run.
  return kvr::tools::SoundFiles::Wave16(22050, 2, std::vector<int16_t>(2 * 2205, 0));
}

std::vector<uint8_t> Song() {
  using Track = kvr::tools::MidiFileWriter::Track;
  // One note: at 96 ticks to a quarter note and 500000 microseconds for each, the note-off 96
  // ticks later ends it after half a second.
  return kvr::tools::MidiFileWriter::File(
      0, 96, {Track().Tempo(0, 500000).NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).EndOfTrack()});
}

std::vector<uint8_t> Records() {
  // One rectangle: (1, 2, 3, 4).
  return {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
}

// A statement's result that must be true: otherwise the game ends with 3.
std::string MustSucceed(const std::string& statement) {
  // The check reads the result of the last statement in `statement`, so declarations may stand
  // before it. Returning 3 skips the closing box, so a failure shows both in the exit status and
  // in the missing box.
  return statement + "\nPushResults\nif (!ResultStatus) { return 3 }\n";
}

struct GameCase {
  const char* name;
  // Must end with a line break, since the closing box is appended directly to it.
  std::string start;  // the start script's statements before the closing box
  std::function<void(StartupFile&)> startup;
  // Places the game's files; the start-up file, the skip map, global.dat and start.spt are there.
  std::function<void(const fs::path& game)> files;
  // What must be true of the game folder after the run.
  std::function<void(const fs::path& game)> after = {};
  // The environment of the engine's process.
  std::function<void(const fs::path& game)> environment = {};
};

// The game of a case in `folder`/game.
fs::path WriteGame(const TempFolder& folder, const GameCase& c) {
  // The game lies one level below the temporary folder, which leaves room beside it for files that
  // a name with `..` would reach.
  const fs::path game = fs::path(folder.Path()) / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Folders",
                              c.start + "MessageBox(\"続き\", \"続いた\")\nreturn 0\n", c.startup);
  // Runs last because some cases move or pack the global.dat and start.spt written just above.
  if (c.files) c.files(game);
  return game;
}

// Runs the game with `args` (the engine first), its current folder `elsewhere`.
Outcome RunFrom(const TempFolder& folder, const TempFolder& elsewhere,
                std::vector<std::string> args, const fs::path& game, const GameCase& c) {
  const std::string where = elsewhere.Path();
  return program::Run(folder.Path(), std::move(args), [&where, &game, &c] {
    // This runs in the engine's process before the engine starts. Leaving with 126 keeps the
    // engine from running in the wrong folder, where the test would prove nothing, and fails the
    // status check.
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    // Set in the child process only, so one case's variables do not reach the next.
    if (c.environment) c.environment(game);
  });
}

const std::vector<GameCase>& Cases() {
  // Built once and shared by both engines; the functions take the game folder as an argument
  // because each run gets a new one.
  static const std::vector<GameCase> cases = {
      {"a cursor file beside packed pictures", "Cursor.LoadCursor(0, \"arrow.cur\")\n",
       [](StartupFile& s) { SetEntry(s.archives, kPictureKind, "pictures.pak"); },
       [](const fs::path& game) {
         WriteBytes(game / "face.bmp", Face());
         PackInto(game, "pictures.pak", {"face.bmp"});
         // The archive holds face.bmp alone, so the cursor can only come from the loose file.
         WriteBytes(game / "arrow.cur", Arrow());
       }},
      {"a cursor file in the pictures folder", "Cursor.LoadCursor(0, \"arrow.cur\")\n",
       [](StartupFile& s) { SetEntry(s.folders, kPictures, "bg"); },
       [](const fs::path& game) { WriteBytes(game / "bg/arrow.cur", Arrow()); }},
      {"a packed picture", "sprite s\nSprite.Load(s, \"face.bmp\")\n",
       [](StartupFile& s) {
         SetEntry(s.folders, kPictures, "bg");
         SetEntry(s.archives, kPictureKind, "pictures.pak");
       },
       [](const fs::path& game) {
         WriteBytes(game / "bg/face.bmp", Face());
         PackInto(game / "bg", "pictures.pak", {"face.bmp"});
       }},
      {"a loose picture",
       "sprite s\nSprite.Load(s, \"face.bmp\")\n",
       {},
       [](const fs::path& game) { WriteBytes(game / "face.bmp", Face()); }},
      {"a picture of the override folder in place of a packed one",
       "sprite s\nSprite.Load(s, \"face.bmp\")\n",
       [](StartupFile& s) {
         SetEntry(s.archives, kPictureKind, "pictures.pak");
         SetEntry(s.folders, kOverrideBase, "patch");
         SetEntry(s.overrides, kPictureKind, "bg");
       },
       [](const fs::path& game) {
         // The archive only has to exist and lack face.bmp: its one entry is not even a picture,
         // so the load can succeed from patch/bg alone.
         WriteText(game / "other.bmp", "another picture");
         PackInto(game, "pictures.pak", {"other.bmp"});
         WriteBytes(game / "patch/bg/face.bmp", Face());
       }},
      {"a packed sound", "sound s\nSound.SoundLoad(s, \"click.wav\")\n",
       [](StartupFile& s) { SetEntry(s.archives, kSoundKind, "sounds.pak"); },
       [](const fs::path& game) {
         WriteBytes(game / "click.wav", Quiet());
         PackInto(game, "sounds.pak", {"click.wav"});
       }},
      {"a stream in its folder", MustSucceed("Stream.StreamOpenFadeIn(10, \"theme.wav\")"),
       [](StartupFile& s) { SetEntry(s.folders, kStreams, "bgm"); },
       [](const fs::path& game) { WriteBytes(game / "bgm/theme.wav", Quiet()); }},
      {"a packed MIDI file", MustSucceed("Midi.MidiLoadFadeIn(10, \"song.mid\")"),
       [](StartupFile& s) { SetEntry(s.archives, kMidiKind, "midi.pak"); },
       [](const fs::path& game) {
         WriteBytes(game / "song.mid", Song());
         PackInto(game, "midi.pak", {"song.mid"});
       }},
      {"scripts, global data, a list and records, all packed",
       "stringlist l\nListString.LoadList(l, \"names.txt\")\n"
       "rects r\nRectList.LoadRectRecords(r, \"areas.dat\")\n",
       [](StartupFile& s) {
         SetEntry(s.folders, kData, "data");
         SetEntry(s.archives, kDataKind, "data.pak");
       },
       [](const fs::path& game) {
         fs::create_directories(game / "data");
         for (const char* name : {"global.dat", "start.spt"}) {
           // The two files were written to the game folder, but this start-up file names `data` as
           // the data folder. After the packing below no loose copy is left, so even the start
           // script has to come out of data/data.pak.
           fs::rename(game / name, game / "data" / name);
         }
         WriteText(game / "data/names.txt", "one\r\ntwo\r\n");
         WriteBytes(game / "data/areas.dat", Records());
         PackInto(game / "data", "data.pak", {"global.dat", "start.spt", "names.txt", "areas.dat"});
       }},
      {"a list of the override folder in place of a packed one",
       "stringlist l\nListString.LoadList(l, \"names.txt\")\n",
       [](StartupFile& s) {
         SetEntry(s.archives, kDataKind, "data.pak");
         SetEntry(s.folders, kOverrideBase, "patch");
         SetEntry(s.overrides, kDataKind, "data");
       },
       [](const fs::path& game) {
         // names.txt is left out of the archive, so the list can only come from patch/data.
         PackInto(game, "data.pak", {"global.dat", "start.spt"});
         WriteText(game / "patch/data/names.txt", "one\r\n");
       }},
      {"a file the game reads",
       MustSucceed("file f\nFile.OpenForRead(f, \"notes.dat\")"),
       {},
       [](const fs::path& game) { WriteText(game / "notes.dat", "notes"); }},
      {"a file the game writes",
       MustSucceed("file f\nFile.OpenForWrite(f, \"notes.dat\")"),
       {},
       {},
       [](const fs::path& game) { EXPECT_TRUE(fs::is_regular_file(game / "notes.dat")); }},
      {"an image of the user folder",
       MustSucceed("sprite s\nSprite.LoadFromUserFolder(s, false, \"b.bmp\")"),
       {},
       [](const fs::path& game) { WriteBytes(game / "b.bmp", Face()); }},
      {"a program the game starts",
       "RunProgramWait(\"tool.sh\")\n",
       {},
       [](const fs::path& game) {
         // The output name is relative, so where ran.txt appears tells which folder the program
         // ran in.
         WriteText(game / "tool.sh", "#!/bin/sh\necho ran > ran.txt\n");
         // A newly written file is not executable, and the script could not be started without
         // this.
         fs::permissions(game / "tool.sh", fs::perms::owner_all);
       },
       // The program ran in its own folder.
       [](const fs::path& game) { EXPECT_EQ(program::ReadAll(game / "ran.txt"), "ran\n"); }},
      {"a movie in the game folder",
       MustSucceed("Movie.MovieOpen(\"clip.avi\")"),
       {},
       [](const fs::path& game) {
         std::string why;
         ASSERT_TRUE(
             movie::WriteMovie((game / "clip.avi").string(), movie::testing::QuadrantClip(2), &why))
             << why;
       }},
      {"a CD track",
       "Cd.CdPlay(2, false)\n",
       [](StartupFile& s) {
         s.cdByte = 1;
         SetEntry(s.folders, kCdFolder, "GAME");
         s.gameInfo[0] = "marker.txt";
       },
       [](const fs::path& game) {
         WriteText(game / "cd/marker.txt", "disc");
         // The path is made of three parts: the disc's root game/cd from `KVR_CD_ROOT`, the CD
         // folder entry "GAME", and track02.wav for track 2. The marker lies at the root instead.
         WriteBytes(game / "cd/GAME/track02.wav", Quiet());
       },
       {},
       [](const fs::path& game) { ::setenv("KVR_CD_ROOT", (game / "cd").c_str(), 1); }},
  };
  return cases;
}

// Each case from an empty folder, through both engines: the game goes on to its closing box and
// nothing is told.
TEST(GameFoldersRunTest, EveryFileTheGameNamesIsFoundFromAnotherFolder) {
  const struct {
    const char* name;
    std::function<std::vector<std::string>(const fs::path& game)> args;
  } engines[] = {
      {"kvr --headless",
       [](const fs::path& game) -> std::vector<std::string> {
         // `KVR_BINARY_DIR` must be set, as a path cannot be made from the null that `getenv`
         // returns otherwise. It has to be absolute too: the process has changed its folder before
         // the engine starts.
         return {(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string(),
                 "--headless", "--time-limit", "20000"};
       }},
      {"kvr-headless",
       [](const fs::path& game) -> std::vector<std::string> {
         return {KVR_HEADLESS_PATH, game.string(), "start.spt"};
       }},
  };
  for (const auto& engine : engines) {
    for (const GameCase& c : Cases()) {
      SCOPED_TRACE(std::string(engine.name) + ": " + c.name);
      // New folders for each run, so that nothing an earlier case or the other engine wrote can be
      // found by mistake.
      TempFolder folder;
      TempFolder elsewhere;
      const fs::path game = WriteGame(folder, c);
      const Outcome outcome = RunFrom(folder, elsewhere, engine.args(game), game, c);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      // The status alone is not enough: a run stopped by its time limit can also end with 0, but
      // without this box.
      EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
      // The engine's own messages begin with `kvr:`, so any of them fails the case. No script here
      // may therefore print that word.
      EXPECT_EQ(outcome.err.find("kvr"), std::string::npos) << outcome.err;
      if (c.after) c.after(game);
      // Catches a file written relative to the current folder, which a look at the game folder
      // alone would miss.
      EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "the run left files in its current folder";
    }
  }
}

// `File.FileExists` looks where pictures are: in the pictures folder, or with packed pictures in
// the pictures override folder and then the pictures archive; a data file (the data folder here is
// the game folder) is not among them.
TEST(GameFoldersRunTest, FileExistsLooksWherePicturesAre) {
  // FACE.BMP differs from the packed name in case only and is still expected to be found;
  // missing.bmp exists nowhere.
  const std::vector<std::string> names = {"face.bmp",  "FACE.BMP",  "patched.bmp",
                                          "loose.bmp", "notes.dat", "missing.bmp"};
  // One box for each name that is found and none for the others, so a single run answers for all
  // six.
  std::string start;
  for (const std::string& name : names)
    start +=
        "if (bool(File.FileExists(\"" + name + "\"))) { MessageBox(\"有\", \"" + name + "\") }\n";
  const struct {
    const char* name;
    std::function<void(StartupFile&)> startup;
    // The names that must be found; the others must not be. Both cases have the same files and
    // differ in their start-up file only: without the archive and override entries, face.bmp and
    // patched.bmp drop out and bg/loose.bmp comes in.
    std::vector<std::string> found;
  } cases[] = {
      {"packed pictures",
       [](StartupFile& s) {
         SetEntry(s.folders, kPictures, "bg");
         SetEntry(s.archives, kPictureKind, "pictures.pak");
         SetEntry(s.folders, kOverrideBase, "patch");
         SetEntry(s.overrides, kPictureKind, "bg");
       },
       {"face.bmp", "FACE.BMP", "patched.bmp"}},
      {"loose pictures",
       [](StartupFile& s) { SetEntry(s.folders, kPictures, "bg"); },
       {"loose.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    TempFolder elsewhere;
    const GameCase gameCase = {
        .name = c.name, .start = start, .startup = c.startup, .files = [](const fs::path& game) {
          WriteBytes(game / "bg/face.bmp", Face());
          PackInto(game / "bg", "pictures.pak", {"face.bmp"});
          WriteBytes(game / "bg/loose.bmp", Face());
          WriteBytes(game / "patch/bg/patched.bmp", Face());
          WriteText(game / "notes.dat", "notes");
        }};
    const fs::path game = WriteGame(folder, gameCase);
    const Outcome outcome =
        RunFrom(folder, elsewhere, {KVR_HEADLESS_PATH, game.string(), "start.spt"}, game, gameCase);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Without this a script that stopped early would pass for the absent names, since it prints no
    // box for them either.
    EXPECT_NE(outcome.err.find(kGoneOn), std::string::npos) << outcome.err;
    for (const std::string& name : names) {
      // Checked both ways: with packed pictures a box for loose.bmp is as much a failure as a
      // missing one for face.bmp. The arrow after the name makes sure the whole name is matched.
      const bool expected = std::find(c.found.begin(), c.found.end(), name) != c.found.end();
      EXPECT_EQ(outcome.err.find("box [有] " + name + " -> ") != std::string::npos, expected)
          << name << "\n"
          << outcome.err;
    }
  }
}

// A cursor or a movie whose name climbs out of the game folder is refused, from wherever the
// engine starts, though the file is there; the game goes on without it where it can.
TEST(GameFoldersRunTest, ANameThatClimbsOutOfTheGameFolderIsRefused) {
  const struct {
    const char* name;
    std::string start;
    std::string told;
    // The refused cursor ends the game with 255, while the refused movie only makes `MovieOpen`
    // return false, and the script goes on to return 0.
    int status;
  } cases[] = {
      {"a cursor", "Cursor.LoadCursor(0, \"..\\\\arrow.cur\")\n",
       "the name leads outside the pictures folder", 255},
      {"a movie",
       "if (bool(Movie.MovieOpen(\"..\\\\clip.avi\"))) { MessageBox(\"結果\", \"開いた\") }\n",
       "the name leads outside the movies folder", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    TempFolder elsewhere;
    const GameCase gameCase = {
        .name = c.name,
        .start = c.start,
        .startup = [](StartupFile& s) { SetEntry(s.archives, kPictureKind, "pictures.pak"); },
        .files =
            [](const fs::path& game) {
              WriteBytes(game / "face.bmp", Face());
              PackInto(game, "pictures.pak", {"face.bmp"});
              // This is the very file that `..` leads to from the game folder, and a valid cursor,
              // so only its name can be the reason for the refusal. The clip below is placed the
              // same way.
              WriteBytes(game.parent_path() / "arrow.cur", Arrow());
              std::string why;
              ASSERT_TRUE(movie::WriteMovie((game.parent_path() / "clip.avi").string(),
                                            movie::testing::QuadrantClip(2), &why))
                  << why;
            }};
    const fs::path game = WriteGame(folder, gameCase);
    const Outcome outcome = RunFrom(folder, elsewhere,
                                    {(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(),
                                     game.string(), "--headless", "--time-limit", "20000"},
                                    game, gameCase);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // The message is what tells a refusal from a file that was merely not found.
    EXPECT_NE(outcome.err.find(c.told), std::string::npos) << outcome.err;
    // Printed only if the movie opened, so this matters for the movie case; the cursor's script
    // has no such box.
    EXPECT_EQ(outcome.err.find("box [結果] 開いた"), std::string::npos) << outcome.err;
  }
}

}  // namespace
