/*
 * Runs the movie statements on the one shared movie player. Opening a movie stores its path, has
 * OpenPendingMovie run through the window-thread callback or in place, and then reads the outcome
 * from openSucceeded_ and openProblem_. Playing starts a poll timer whose ticks let the player
 * notice that a movie has ended. Close ends both the timer and the movie, and SetUp and
 * InstallMovieCommand call it before they change anything.
 */
#include "engine/media/MovieCommand.h"

#include <cstdio>

#include "engine/media/MediaMessages.h"
#include "engine/media/MediaServices.h"
#include "engine/media/MoviePlayer.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

constexpr uint32_t kMixing7Option = 1u << 2;
constexpr uint32_t kMixing9Option = 1u << 3;

}  // namespace

// The table is built at compile time from the statement list, with one Bind for each entry, so a
// new statement needs an entry there and a handler in this class.
const MovieCommand::HandlerTable& MovieCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Movie);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&MovieCommand::handler>(opcode);
#include "engine/script/statements/Movie.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult MovieCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void MovieCommand::SetUp(const MovieSetup& setup) {
  // Poll reads setup_ on the timer thread, so the timer has to be gone before setup_ is
  // overwritten.
  Close();
  setup_ = setup;
  TheMoviePlayer().SetDevices(setup.mixer, setup.pictures);
}

void MovieCommand::OpenPendingMovie() {
  MoviePlayer& player = TheMoviePlayer();
  player.Stop();
  player.Close();
  int32_t type = MoviePlayer::kClassic;
  // Bit 2 wins when both bits are set: options 12 select kMixing7, and options 0 leave the classic
  // type.
  if ((setup_.engineOptions & kMixing7Option) != 0) {
    type = MoviePlayer::kMixing7;
  } else if ((setup_.engineOptions & kMixing9Option) != 0) {
    type = MoviePlayer::kMixing9;
  }
  (void)player.Select(type);  // every type can be made here
  openProblem_.clear();
  // A name from the game's data never reaches outside its folders.
  if (!pendingInside_) {
    openProblem_ = "the name leads outside the movies folder";
    openSucceeded_ = false;
    return;
  }
  const std::optional<std::string> host = os::PathResolver::Instance().FindExisting(pendingPath_);
  if (!host) {
    openProblem_ = "no such file";
    openSucceeded_ = false;
    return;
  }
  openSucceeded_ = player.Open(*host, &openProblem_);
}

void MovieCommand::Close() {
  // Taking the id and leaving 0 in one step means that a second Close finds no timer to kill and
  // that MoviePlay may start a new one.
  const uint32_t id = pollTimer_.exchange(0);
  if (id != 0) os::Timers().Kill(id);  // waits for a running poll
  MoviePlayer& player = TheMoviePlayer();
  player.Stop();
  player.Close();
}

void MovieCommand::MovieOpen() {
  const GameSystem* system = TheMedia().system;
  const std::string name = script->FormatString(0);
  pendingPath_ = JoinPath(system != nullptr ? system->dataFolders.moviesFolder : "", name);
  pendingInside_ = StaysInside(name);
  if (setup_.openOnWindowThread) {
    setup_.openOnWindowThread();
  } else {
    OpenPendingMovie();
  }
  // The outcome is read here, so openOnWindowThread must not return before the open has finished.
  Results().resultStatus = openSucceeded_;
  if (openSucceeded_) {
    // The pictures play; the report says which file's sound is left out and why.
    const std::string leftOut = TheMoviePlayer().Playback().SoundLeftOut();
    if (!leftOut.empty()) {
      std::fprintf(stderr, "kvr: the movie %s plays without its sound: %s\n",
                   os::Cp932ToUtf8Lossy(pendingPath_).c_str(), leftOut.c_str());
    }
    return;
  }
  // The game goes on without the movie; the report says which file and why.
  std::fprintf(stderr, "kvr: the movie %s cannot be played: %s\n",
               os::Cp932ToUtf8Lossy(pendingPath_).c_str(), openProblem_.c_str());
  ShowRuntimeErrorText(MediaTextWith(MediaMessage::FileLoadFailed, pendingPath_));
}

void MovieCommand::MoviePlay() {
  MoviePlayer& player = TheMoviePlayer();
  if (player.IsPlaying()) return;
  // One poll timer at a time, also after a movie ended by itself.
  if (pollTimer_.load() == 0) {
    pollTimer_ = os::Timers().Start(kPollMs, [this] { Poll(); });
  }
  // The rectangle has to be set before Play, because that is when the classic type hands it to the
  // playback.
  player.SetRect({0, 0, setup_.screenWidth, setup_.screenHeight});
  player.Play();
}

void MovieCommand::Poll() {
  // In GDI mode the flag is not even tested, so it stays set. Otherwise the first tick clears it,
  // also when there is no callback to run.
  if (!setup_.gdiMode && restoreFrame_.TestAndClear() && setup_.restoreWindowFrame) {
    setup_.restoreWindowFrame();
  }
  (void)TheMoviePlayer().Update();
}

void MovieCommand::MovieStop() {
  Close();
}

void MovieCommand::MovieIsPlaying() {
  Results().resultStatus = TheMoviePlayer().IsPlaying();
}

void MovieCommand::MovieSetVolume() {
  (void)TheMoviePlayer().SetVolume(GetIntArgInRange(0, 128, 0));
}

void MovieCommand::MovieGetVolume() {
  Results().resultInt = TheMoviePlayer().GetVolume();
}

MovieCommand& TheMovieCommand() {
  static MovieCommand command;
  return command;
}

void InstallMovieCommand() {
  TheMovieCommand().Close();
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Movie), &TheMovieCommand());
}
