// kvr-gdi-frames OUT_DIR [FRAMES]: draws the GDI-mode demo scene headless, with a masked fade
// over the frames, and writes every presented frame as OUT_DIR/frame-000001.png, ...
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/video/PngFrameSink.h"
#include "tools/GdiDemoScene.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvr-gdi-frames OUT_DIR [FRAMES]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 30;
  if (frames <= 0 || frames > 10000) {
    std::fprintf(stderr, "kvr-gdi-frames: FRAMES must be 1 to 10000\n");
    return 2;
  }
  (void)os::FileSystem::MakeDirectories(argv[1]);
  // A clock of exact 60 Hz steps makes every run write the same frames.
  os::ManualClock clock;
  os::SetCurrentClock(&clock);
  video::PngFrameSink sink(argv[1]);
  {
    // "あいう漢字" in Shift-JIS.
    kvr::tools::GdiDemoScene scene(320, 240, &sink, "\x82\xa0\x82\xa2\x82\xa4\x8a\xbf\x8e\x9a");
    scene.StartFade(static_cast<uint32_t>(frames) * 1000 / 60);
    for (int i = 0; i < frames; ++i) {
      if (!scene.Frame(i)) {
        std::fprintf(stderr, "kvr-gdi-frames: frame %d did not draw\n", i);
      }
      clock.AdvanceMilliseconds(1000 / 60);
    }
  }
  os::SetCurrentClock(nullptr);
  if (sink.writeFailed()) {
    std::fprintf(stderr, "kvr-gdi-frames: could not write into %s\n", argv[1]);
    return 1;
  }
  std::printf("%llu frames written to %s\n", static_cast<unsigned long long>(sink.frames()),
              argv[1]);
  return 0;
}
