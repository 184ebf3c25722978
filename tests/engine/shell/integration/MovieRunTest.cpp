// Runs the engine headless on games that play movies as a game does, waiting while
// MovieIsPlaying: kvr on a game that plays MIDI music and a movie without drawing anything itself
// (the movie's pictures appear in the saved frames, scaled to the whole screen, and the run ends
// normally), and kvr-headless on movies the ffmpeg tool makes, whole and damaged, each of which
// ends within its length, and on movies whose sound changes part-way; and on files that name
// other files, none of which is opened.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/shell/StartupConfig.h"
#include "platform/movie/writer/MovieFileFields.h"
#include "platform/movie/writer/MovieWriter.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/platform/movie/FfmpegMovies.h"
#include "tests/platform/movie/HardMovies.h"
#include "tests/platform/movie/MovieClips.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/Watchdog.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"

namespace fs = std::filesystem;

namespace {

using movie::testing::Near;

void WriteGame(const fs::path& game) {
  using Track = kvr::tools::MidiFileWriter::Track;
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (game / "song.mid").string(),
      kvr::tools::MidiFileWriter::File(
          0, 96, {Track().Tempo(0, 500000).NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).EndOfTrack()})));
  std::string why;
  ASSERT_TRUE(
      movie::WriteMovie((game / "clip.avi").string(), movie::testing::QuadrantClip(6), &why))
      << why;
  // The script never presents: only the movie shows.
  kvr_run::WriteOneScriptGame(game, "Movie", R"(
Midi.MidiLoad("song.mid")
if (!bool(Midi.MidiIsPlaying())) { return 1 }
if (!bool(Movie.MovieOpen("clip.avi"))) { return 2 }
Movie.MoviePlay()
while (bool(Movie.MovieIsPlaying())) { Sleep(10) }
Midi.MidiStop()
return 0
)");
}

TEST(MovieRunTest, TheMoviesPicturesFillTheScreenInTheSavedFrames) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  WriteGame(game);
  const fs::path frames = folder / "frames";
  // Under the address sanitizer the leak check stays off for this run: now and then, at the exit
  // of a run whose script never presents, the software GL driver leaves blocks of its own and of
  // its compiled shader code that nothing in the engine allocated or points to (every frame of
  // their allocation stacks lies in the driver).
  const auto noDriverLeakCheck = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string set = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", set.c_str(), 1);
  };
  const kvr_run::Outcome outcome = kvr_run::RunKvr(
      folder,
      {game.string(), "--headless", "--time-limit", "30000", "--dump-frames", frames.string()},
      noDriverLeakCheck);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(frames)) saved.push_back(entry.path());
  std::sort(saved.begin(), saved.end());
  ASSERT_GE(saved.size(), 6u);
  int previousBar = -1;
  for (const fs::path& path : saved) {
    SCOPED_TRACE(path.filename().string());
    const kvr_run::SavedFrame frame = kvr_run::ReadFrame(path);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // The 64x48 movie scaled ten times: its quadrants at the quarters of the screen.
    EXPECT_TRUE(Near(frame.At(160, 100), movie::testing::kQuadrants[0]))
        << std::hex << frame.At(160, 100);
    EXPECT_TRUE(Near(frame.At(480, 100), movie::testing::kQuadrants[1]));
    EXPECT_TRUE(Near(frame.At(160, 380), movie::testing::kQuadrants[2]));
    EXPECT_TRUE(Near(frame.At(480, 380), movie::testing::kQuadrants[3]));
    // The bar across the middle grows brighter picture by picture.
    const int bar = static_cast<int>(frame.At(320, 240) & 0xFF);
    EXPECT_GT(bar, previousBar);
    previousBar = bar;
  }
  EXPECT_NEAR(previousBar, movie::testing::BarLevel(5), 12);
}

// A movie's game for kvr-headless: its start script opens the movie, then plays it twice, waiting
// each time while MovieIsPlaying (for `limitMs` at most) and keeping how long that took in
// played[0] and played[1]; it answers 3 when the movie does not open.
void WriteMovieGame(const fs::path& game, const std::string& movie, int32_t limitMs) {
  std::string start = R"(global int played[2]
timer clock
int round
if (!bool(Movie.MovieOpen("MOVIE"))) { return 3 }
while (round < 2) {
  Timer.StartTimer(clock)
  Movie.MoviePlay()
  while (bool(Movie.MovieIsPlaying()) && int(Timer.GetElapsed(clock)) < LIMIT) { Sleep(10) }
  played[round] = int(Timer.GetElapsed(clock))
  round += 1
}
Movie.MovieStop()
return 0
)";
  start.replace(start.find("MOVIE"), 5, movie);
  start.replace(start.find("LIMIT"), 5, std::to_string(limitMs));
  kvr_run::WriteOneScriptGame(game, "Movies", start, [](StartupFile& startup) {
    // Drawn in the GDI mode: nothing is drawn, and the runs start sooner.
    startup.engineOptions.assign(6, false);
    startup.engineOptions[StartupConfig::kGdi] = true;
  });
  AssembleFile(game / "global.dat", ".globaldata\nglobal int played[2]\n");
}

// A movie made by the ffmpeg tool, perhaps damaged, and played by its game.
struct MovieGame {
  movie::testing::FfmpegMovie movie;
  enum class Damage { kNone, kCut, kFlipped, kSoundWithoutPackets } damage = Damage::kNone;
};

// A movie that does not end waits for ever: one that ends, even on a loaded machine, ends well
// within this of its length.
constexpr int32_t kMarginMs = 8000;

int32_t LimitMs(const MovieGame& game) {
  return static_cast<int32_t>(game.movie.Seconds() * 1000) + kMarginMs;
}

void DamageFile(const fs::path& path, MovieGame::Damage damage) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(path.string(), &bytes));
  switch (damage) {
    case MovieGame::Damage::kNone:
      return;
    case MovieGame::Damage::kCut:
      bytes.resize(bytes.size() * 3 / 5);
      break;
    case MovieGame::Damage::kFlipped: {
      // Past the headers, so that the movie still opens.
      std::minstd_rand pick(38);
      for (int i = 0; i < 40; ++i) {
        const size_t at = bytes.size() / 4 + pick() % (bytes.size() * 3 / 4);
        bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << (pick() % 8)));
      }
      break;
    }
    case MovieGame::Damage::kSoundWithoutPackets: {
      // The sound's chunks (and their index entries) renamed to chunks the reader skips.
      const std::string sound = "01wb";
      for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::equal(sound.begin(), sound.end(), bytes.begin() + static_cast<long>(at))) {
          std::copy_n("JUNK", 4, bytes.begin() + static_cast<long>(at));
        }
      }
      break;
    }
  }
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path.string(), bytes));
}

// How long each play of the movie lasted, from kvr-headless's printed globals ("played[0]=...").
std::vector<int32_t> Played(const std::string& globals) {
  std::vector<int32_t> played;
  for (const char* name : {"played[0]=", "played[1]="}) {
    const size_t at = globals.find(name);
    played.push_back(at == std::string::npos ? -1 : std::atoi(globals.c_str() + at + 10));
  }
  return played;
}

program::Command MovieGameCommand(const fs::path& game, int32_t limitMs) {
  return {game,
          {KVR_HEADLESS_PATH, "--dump-globals", "--timeout-ms", std::to_string(4 * limitMs),
           game.string(), "start.spt"}};
}

program::Command MovieGameCommand(const fs::path& game, const MovieGame& row) {
  return MovieGameCommand(game, LimitMs(row));
}

// Every movie ends, whether its sound ends before its pictures or after them, in every container
// and at every sound rate, and a damaged one too; after it has ended, a second MoviePlay plays it
// again from its start.
TEST(MovieRunTest, EveryMovieEndsAndPlaysAgain) {
  using Damage = MovieGame::Damage;
  const std::vector<std::string> mjpegPcm = {"-c:v", "mjpeg", "-c:a", "pcm_s16le"};
  const std::vector<std::string> mpeg1 = {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"};
  const std::vector<std::string> mp4 = {"-c:v", "mpeg4", "-c:a", "aac"};
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  const std::vector<MovieGame> rows = {
      {{"short-sound.avi", 1, 10, 0.5, 44100, 1, mjpegPcm}},
      {{"short-sound.mpg", 1, 25, 0.3, 48000, 2, mpeg1}},
      {{"short-sound.mp4", 1, 10, 0.9, 22050, 1, mp4}},
      {{"even.avi", 1, 10, 1, 8000, 1, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}}},
      {{"even.mpg", 1, 25, 1, 16000, 2, mpeg1}},
      {{"even.wmv", 1, 10, 1, 32000, 2, {"-c:v", "wmv2", "-c:a", "wmav2"}}},
      {{"long-sound.mp4", 0.6, 10, 1.2, 48000, 2, h264}},
      {{"long-sound.flv", 0.8, 10, 1.4, 11025, 1, {"-c:v", "flv", "-c:a", "adpcm_swf"}}},
      {{"short-sound.mkv", 1, 10, 0.4, 11025, 1, {"-c:v", "libvpx", "-c:a", "libvorbis"}}},
      {{"short-sound.mov", 1, 10, 0.7, 12000, 2, mjpegPcm}},
      {{"pictures-only.avi", 0.8, 10, 0, 0, 0, {"-c:v", "mjpeg"}}},
      {{"sound-only.wav", 0, 0, 0.8, 22050, 2, {"-c:a", "pcm_s16le"}}},
      {{"cut.avi", 1, 10, 0.5, 44100, 1, mjpegPcm}, Damage::kCut},
      {{"cut.mpg", 1, 25, 1, 44100, 2, mpeg1}, Damage::kCut},
      {{"flipped.mpg", 1, 25, 1, 44100, 2, mpeg1}, Damage::kFlipped},
      {{"flipped.flv", 1, 10, 1, 22050, 1, {"-c:v", "flv", "-c:a", "libmp3lame"}},
       Damage::kFlipped},
      {{"no-sound-packets.avi", 1, 10, 1, 44100, 2, mjpegPcm}, Damage::kSoundWithoutPackets},
  };
  TempFolder folder;
  std::vector<program::Command> makes;
  for (const MovieGame& row : rows) {
    const fs::path game = fs::path(folder.Path()) / row.movie.file;
    fs::create_directories(game);
    makes.push_back(movie::testing::FfmpegCommand(game, row.movie));
  }
  // A few programs at a time: the makes and the plays take most of the test's time.
  constexpr size_t kAtOnce = 4;
  const std::vector<program::Outcome> made = program::RunEach(makes, kAtOnce);
  std::vector<program::Command> plays;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(movie::testing::FfmpegFailure(made[i]), "") << rows[i].movie.file;
    const fs::path& game = makes[i].folder;
    DamageFile(game / rows[i].movie.file, rows[i].damage);
    WriteMovieGame(game, rows[i].movie.file, LimitMs(rows[i]));
    plays.push_back(MovieGameCommand(game, rows[i]));
  }
  const std::vector<program::Outcome> outcomes = program::RunEach(plays, kAtOnce);
  for (size_t i = 0; i < rows.size(); ++i) {
    const MovieGame& row = rows[i];
    SCOPED_TRACE(row.movie.file);
    ASSERT_EQ(outcomes[i].status, 0) << outcomes[i].err;
    const auto lengthMs = static_cast<int32_t>(row.movie.Seconds() * 1000);
    for (const int32_t played : Played(outcomes[i].out)) {
      EXPECT_LT(played, LimitMs(row)) << "the movie did not end";
      // A whole movie plays to its end, whichever stream is longer.
      EXPECT_GE(played, row.damage == Damage::kNone ? lengthMs * 9 / 10 : 0);
    }
  }
}

// A movie whose sound times jump far ahead plays to its end as the whole movie does, and the
// engine does not grow by the silence they ask for: an hour of it would be 600 MB.
TEST(MovieRunTest, SoundTimesThatJumpFarAheadCostNeitherTimeNorMemory) {
  const MovieGame row{{"clip.flv", 1, 10, 1, 44100, 2, {"-c:v", "flv", "-c:a", "libmp3lame"}}};
  TempFolder folder;
  ASSERT_EQ(movie::testing::MakeWithFfmpeg(folder.Path(), row.movie), "");
  std::vector<uint8_t> whole;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(folder / row.movie.file, &whole));
  const struct {
    const char* name;
    uint32_t addMs;  // to the sound's times from the middle of the file
    bool onlyOne;
  } damages[] = {
      {"whole", 0, false}, {"an hour on", 3600 * 1000, false}, {"2^30 ms on", 1u << 30, true}};
  uint64_t wholePeak = 0;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    const fs::path game = fs::path(folder.Path()) / damage.name;
    fs::create_directories(game);
    std::vector<uint8_t> bytes = whole;
    ASSERT_TRUE(movie::fields::MoveFlvTimes(bytes, {movie::fields::kFlvSound}, damage.addMs,
                                            damage.onlyOne));
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / row.movie.file).string(), bytes));
    WriteMovieGame(game, row.movie.file, LimitMs(row));
    const program::Command play = MovieGameCommand(game, row);
    const program::Outcome outcome = program::Run(play.folder, play.args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const int32_t played : Played(outcome.out)) {
      EXPECT_GE(played, 900);
      EXPECT_LT(played, LimitMs(row)) << "the movie did not end";
    }
    if (damage.addMs == 0) wholePeak = outcome.peakBytes;
    EXPECT_LT(outcome.peakBytes, wholePeak + (uint64_t{128} << 20));
  }
}

// Movies that once ended the engine or played for ever, played by their games through
// kvr-headless: a movie whose sound turns from stereo to mono part-way (and one whose sound
// turns from 16-bit to 24-bit PCM) plays to its end; damaged times, time scales and sound rates
// end within the movie's length, and the engine does not grow by what a damaged rate asks for
// (a second of sound claiming one sample a second once took 900 MB). A sound left out is
// reported on standard error with the file and the reason.
TEST(MovieRunTest, HardMoviesEndWithinTheirLengthWithoutGrowing) {
  struct Row {
    std::string name;
    std::function<std::string(const fs::path& game)> make;  // answers the movie's file name
    double seconds;
  };
  std::vector<Row> rows;
  for (const movie::testing::ChangingSound& changing : movie::testing::ChangingSounds()) {
    if (changing.file != "stereo-mono.mpg" && changing.file != "format.mpg") continue;
    rows.push_back({changing.file,
                    [changing](const fs::path& game) {
                      EXPECT_EQ(movie::testing::MakeJoined(game, changing), "");
                      return changing.file;
                    },
                    changing.Seconds()});
  }
  const std::vector<std::string> damages = {
      "the 12th picture shown 600 s after it is decoded", "the first MP4 time scale 1",
      "an AVI file's sound at 1 Hz", "an AVI file's sound at 100 Hz"};
  for (const movie::testing::DamagedMovie& damaged : movie::testing::DamagedMovies()) {
    if (std::find(damages.begin(), damages.end(), damaged.name) == damages.end()) continue;
    rows.push_back({damaged.name,
                    [damaged](const fs::path& game) {
                      EXPECT_EQ(movie::testing::MakeDamaged(game, damaged), "");
                      return "damaged-" + damaged.made.file;
                    },
                    damaged.made.Seconds()});
  }
  // The whole AVI file the damaged rates are made from: the memory the others are held to.
  const movie::testing::FfmpegMovie whole{
      "pcm.avi", 1, 25, 1, 44100, 2, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}};
  rows.push_back({"whole",
                  [whole](const fs::path& game) {
                    EXPECT_EQ(movie::testing::MakeWithFfmpeg(game, whole), "");
                    return whole.file;
                  },
                  whole.Seconds()});
  TempFolder folder;
  std::vector<program::Command> plays;
  for (size_t i = 0; i < rows.size(); ++i) {
    const fs::path game = fs::path(folder.Path()) / std::to_string(i);
    fs::create_directories(game);
    const auto limitMs = static_cast<int32_t>(rows[i].seconds * 1000) + kMarginMs;
    WriteMovieGame(game, rows[i].make(game), limitMs);
    plays.push_back(MovieGameCommand(game, limitMs));
  }
  constexpr size_t kAtOnce = 4;
  const std::vector<program::Outcome> outcomes = program::RunEach(plays, kAtOnce);
  const uint64_t wholePeak = outcomes.back().peakBytes;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    ASSERT_EQ(outcomes[i].status, 0) << outcomes[i].err;
    const auto limitMs = static_cast<int32_t>(rows[i].seconds * 1000) + kMarginMs;
    for (const int32_t played : Played(outcomes[i].out)) {
      EXPECT_GE(played, 0);
      EXPECT_LT(played, limitMs) << "the movie did not end";
    }
    EXPECT_LT(outcomes[i].peakBytes, wholePeak + (uint64_t{128} << 20));
    if (rows[i].name == "an AVI file's sound at 1 Hz") {
      EXPECT_NE(outcomes[i].err.find("plays without its sound: its sound's rate of 1 Hz"),
                std::string::npos)
          << outcomes[i].err;
    }
  }
}

// A FIFO, a socket or a folder where a game's movie should be is refused at once, in kvr (whose
// open runs on the window thread) and in kvr-headless: MovieOpen fails, standard error names the
// file and what it is, and the game goes on. An open that waited for the FIFO's writer would hang
// the run for good, past its own time limit.
TEST(MovieRunTest, AFifoASocketOrAFolderAsAMovieIsRefusedAtOnce) {
  const Watchdog watchdog(std::chrono::seconds(120));
  TempFolder folder;
  const fs::path game = fs::path(folder.Path()) / "game";
  fs::create_directories(game);
  std::string start = "global int refused\n";
  std::vector<std::unique_ptr<special_files::BoundSocket>> sockets;
  for (const special_files::Special& special : special_files::kSpecials) {
    const std::string name = "special" + std::to_string(static_cast<int>(special.kind)) + ".mpg";
    sockets.push_back(special_files::Make(special.kind, (game / name).string()));
    start += "if (!bool(Movie.MovieOpen(\"" + name + "\"))) { refused += 1 }\n";
  }
  start += "return 0\n";
  WriteMovieGame(game, "unused.mpg", 0);
  AssembleFile(game / "start.spt", start);
  AssembleFile(game / "global.dat", ".globaldata\nglobal int refused\n");
  const auto saysEach = [&game](const std::string& err) {
    for (const special_files::Special& special : special_files::kSpecials) {
      const std::string name = "special" + std::to_string(static_cast<int>(special.kind)) + ".mpg";
      EXPECT_NE(err.find(name + " cannot be played: " + special.problem), std::string::npos) << err;
      if (special.kind == special_files::Kind::kFolder) continue;
      EXPECT_NE(err.find((game / name).string() + " is " + special.problem), std::string::npos)
          << err;
    }
  };
  {
    SCOPED_TRACE("kvr-headless");
    const program::Outcome outcome = program::Run(game, MovieGameCommand(game, 30000).args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("refused[0]=3"), std::string::npos) << outcome.out;
    saysEach(outcome.err);
  }
  {
    SCOPED_TRACE("kvr");
    const kvr_run::Outcome outcome =
        kvr_run::RunKvr(folder, {game.string(), "--headless", "--time-limit", "30000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    saysEach(outcome.err);
  }
  struct stat info;
  ASSERT_EQ(lstat((game / "special0.mpg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A listening TCP socket on the loopback address that keeps whatever connects to it.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Port() const { return port_; }
  // Whether a connection came that was not taken yet (the kernel completes it on its own).
  bool Connected() {
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    close(connection);
    return true;
  }

 private:
  int fd_;
  int port_ = 0;
};

// The files opened in a folder, as inotify reports them, from its creation on.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) < 0) {
      ADD_FAILURE() << "no watch on " << folder << ": " << std::strerror(errno);
    }
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // The names opened or read since the last call.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd_, buffer, sizeof(buffer))) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(event->len > 0 ? event->name : "(the folder)");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// An HLS playlist of one part.
std::vector<uint8_t> Playlist(const std::string& part) {
  return Bytes(
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXTINF:1.0,\n" +
      part + "\n#EXT-X-ENDLIST\n");
}

// An MP4 movie of pictures and sound whose track `track` (0 the pictures, 1 the sound) has, as its
// data reference, an entry of `type` with `reference`; with its movie box compressed when
// `packed`.
std::vector<uint8_t> ReferringMp4(const fs::path& scratch, const char* type,
                                  const std::vector<uint8_t>& reference, size_t track = 0,
                                  bool packed = false) {
  movie::MovieClip clip = movie::testing::QuadrantClip(4);
  clip.format = movie::MovieFormat::kMp4;
  std::string why;
  EXPECT_TRUE(movie::WriteMovie(scratch.string(), clip, &why)) << why;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kvr::tools::HostFiles::Read(scratch.string(), &bytes));
  EXPECT_TRUE(movie::fields::SetMp4DataReference(bytes, type, /*flags=*/0, reference, track));
  if (packed) {
    EXPECT_TRUE(movie::fields::CompressMp4Header(bytes));
  }
  fs::remove(scratch);
  return bytes;
}

// Files that name other files, put where a game's movie should be: playlists, a list of files, a
// numbered picture sequence, and QuickTime and MP4 movies a track of which lies in another file.
// Each is refused before anything it names is opened, in kvr-headless and in kvr (whose open runs
// on the window thread): MovieOpen fails, standard error names the file and why, and the game
// goes on to its next statement. Nothing in the folder beside the game is opened, no connection
// is made, and the FIFO that a list names (an open of it would wait for a writer for good) is not
// waited for.
// The QuickTime movies pass the check of the container, and their demuxer asks for the file
// their alias names: by its whole path alone (no name of its own), by the folders it shares with
// the movie, or in a compressed movie box. The name in the reason is the one the demuxer asked
// for. An alias that leaves the demuxer no name to ask for (more folders down than its path
// holds), here the sound's, leaves its track out, and the movie is refused for that. References
// the demuxer does not follow (an MP4 "url " entry, an alias that gives a name but no path) are
// read from the movie's own file, and play.
TEST(MovieRunTest, AMovieThatNamesOtherFilesIsRefusedWithoutOpeningThem) {
  const Watchdog watchdog(std::chrono::seconds(240));
  TempFolder folder;
  const fs::path game = fs::path(folder.Path()) / "game";
  const fs::path outside = fs::path(folder.Path()) / "outside";
  fs::create_directories(game);
  fs::create_directories(outside);
  movie::MovieClip clip = movie::testing::QuadrantClip(4);
  clip.format = movie::MovieFormat::kMpegTransport;
  std::string why;
  ASSERT_TRUE(movie::WriteMovie((outside / "secret.ts").string(), clip, &why)) << why;
  clip.format = movie::MovieFormat::kMp4;
  ASSERT_TRUE(movie::WriteMovie((outside / "secret.mov").string(), clip, &why)) << why;
  Listener listener;
  const std::string notPlayed = "not a container the engine plays";
  const std::string secret = (outside / "secret.mov").string();
  const auto refersTo = [](const std::string& name) {
    return "refers to another file, \"" + name + "\", which the engine does not open";
  };
  using movie::fields::Mp4AliasRecord;
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;  // empty: played from its own file
  } rows[] = {
      {"seq%03d.png", Bytes("\x89PNG\r\n\x1a\n"), notPlayed},
      {"path.mov", ReferringMp4(folder / "p.mp4", "alis", Mp4AliasRecord("", secret, 0, 0)),
       refersTo(secret)},
      {"levels.mov",
       ReferringMp4(folder / "l.mp4", "alis", Mp4AliasRecord("", "Disk:outside:secret.mov", 2, 2)),
       refersTo(game.string() + "/../outside/secret.mov")},
      {"packed.mov",
       ReferringMp4(folder / "c.mp4", "alis", Mp4AliasRecord("", secret, 0, 0), 0, true),
       refersTo(secret)},
      {"unnamed.mp4",
       ReferringMp4(folder / "n.mp4", "alis", Mp4AliasRecord("", "secret.mov", 1, 3), 1),
       "a track's data lies in another file, which the engine does not open"},
      {"url.mp4", ReferringMp4(folder / "u.mp4", "url ", Bytes("../outside/secret.ts")), ""},
      {"named.mov", ReferringMp4(folder / "a.mp4", "alis", Mp4AliasRecord("secret.mov", "", 0, 0)),
       ""},
      {"outside.m3u8", Playlist("../outside/secret.ts"), notPlayed},
      {"list.mpg", Bytes("ffconcat version 1.0\nfile fifo.mpg\n"), notPlayed},
      {"remote.m3u8",
       Playlist("http://127.0.0.1:" + std::to_string(listener.Port()) + "/secret.ts"), notPlayed},
  };
  ASSERT_EQ(mkfifo((game / "fifo.mpg").c_str(), 0644), 0);
  std::string start = "global int refused\nglobal int opened\nglobal int reached\n";
  int refusedRows = 0;
  for (const auto& row : rows) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / row.name).string(), row.bytes));
    start += "if (bool(Movie.MovieOpen(\"%s\", \"" + row.name + "\"))) { opened += 1 } else {";
    start += " refused += 1 }\nreached += 1\n";
    refusedRows += row.reason.empty() ? 0 : 1;
  }
  start += "return 0\n";
  WriteMovieGame(game, "unused.mpg", 0);
  AssembleFile(game / "start.spt", start);
  AssembleFile(game / "global.dat",
               ".globaldata\nglobal int refused\nglobal int opened\nglobal int reached\n");
  OpenWatch watch(outside);
  // A run that hangs (on the FIFO, or on an answer from the socket) is ended, so that the test
  // says what it found.
  const auto endWhenHung = [] { alarm(90); };
  const auto saysEach = [&rows](const std::string& err) {
    for (const auto& row : rows) {
      const std::string refused = row.name + " cannot be played: ";
      if (row.reason.empty()) {
        EXPECT_EQ(err.find(refused), std::string::npos) << row.name << "\n" << err;
      } else {
        EXPECT_NE(err.find(refused + row.reason), std::string::npos) << row.name << "\n" << err;
      }
    }
  };
  const size_t rowCount = std::size(rows);
  {
    SCOPED_TRACE("kvr-headless");
    const program::Outcome outcome =
        program::Run(game, MovieGameCommand(game, 60000).args, endWhenHung);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("refused[0]=" + std::to_string(refusedRows)), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("opened[0]=" + std::to_string(rowCount - refusedRows)),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("reached[0]=" + std::to_string(rowCount)), std::string::npos)
        << outcome.out;
    saysEach(outcome.err);
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    EXPECT_FALSE(listener.Connected());
  }
  {
    SCOPED_TRACE("kvr");
    const kvr_run::Outcome outcome = kvr_run::RunKvr(
        folder, {game.string(), "--headless", "--time-limit", "60000"}, endWhenHung);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    saysEach(outcome.err);
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    EXPECT_FALSE(listener.Connected());
  }
}

}  // namespace
