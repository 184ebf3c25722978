// The sound card output: on a machine without a card, the sound library's own complaints stay
// off standard error unless library messages are asked for; the failure itself is kept for the
// engine to report in one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio/SdlAudioOutput.h"
#include "platform/os/LibraryMessages.h"
#include "tests/platform/audio/MixerTestSupport.h"

namespace audio {
namespace {

// What a start of the output on the ALSA driver writes to standard error.
std::string StderrOfAlsaStart(bool libraryMessages) {
  os::ShowLibraryMessages(libraryMessages);
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = ::dup(2);
  ::dup2(::fileno(capture), 2);
  {
    auto device = testing::ReadyDevice();
    SdlAudioOutput output;
    (void)output.Start(*device);
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) text += static_cast<char>(c);
  std::fclose(capture);
  ::unsetenv("SDL_AUDIODRIVER");
  os::ShowLibraryMessages(false);
  return text;
}

TEST(SdlAudioOutputTest, TheSoundLibrarysComplaintsNeedLibraryMessages) {
  EXPECT_EQ(StderrOfAlsaStart(/*libraryMessages=*/false).find("ALSA lib"), std::string::npos);
  const std::string shown = StderrOfAlsaStart(/*libraryMessages=*/true);
  if (shown.find("ALSA lib") == std::string::npos) {
    GTEST_SKIP() << "the sound library has nothing to complain about on this machine";
  }
}

}  // namespace
}  // namespace audio
