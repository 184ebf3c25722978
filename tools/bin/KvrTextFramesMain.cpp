// kvr-text-frames FORM OUT_DIR [FRAMES]: reveals a Japanese line with ruby character by
// character, headless, and writes every presented frame as OUT_DIR/frame-000001.png, ...
// FORM is spritefont or spritefont2 (the Direct3D mode's two fonts, on the offscreen OpenGL
// device) or gdi (the GDI mode). The reveal runs under a clock that moves exactly 20 ms a frame,
// with a character delay of 50 ms, so every run writes the same frames: a character comes into
// view every third frame, and the ruby of a word in the frame after the word's last character.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/video/PngFrameSink.h"
#include "tools/TextScene.h"

namespace {

using kvr::tools::TextForm;
using kvr::tools::TextScene;

constexpr int32_t kWidth = 320, kHeight = 72;
constexpr uint32_t kFrameMilliseconds = 20;

bool ParseForm(const char* name, TextForm* form) {
  const struct {
    const char* name;
    TextForm form;
  } forms[] = {{"spritefont", TextForm::kSpriteFont},
               {"spritefont2", TextForm::kSpriteFont2},
               {"gdi", TextForm::kGdi}};
  for (const auto& f : forms) {
    if (std::strcmp(name, f.name) == 0) {
      *form = f.form;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  TextForm form;
  if (argc < 3 || !ParseForm(argv[1], &form)) {
    std::fprintf(stderr, "usage: kvr-text-frames spritefont|spritefont2|gdi OUT_DIR [FRAMES]\n");
    return 2;
  }
  const int frames = argc > 3 ? std::atoi(argv[3]) : 48;
  if (frames <= 0 || frames > 10000) {
    std::fprintf(stderr, "kvr-text-frames: FRAMES must be 1 to 10000\n");
    return 2;
  }
  (void)os::FileSystem::MakeDirectories(argv[2]);
  os::ManualClock clock(1'000'000'000);  // one second in: the first character is due at once
  os::SetCurrentClock(&clock);
  video::PngFrameSink sink(argv[2]);
  int status = 0;
  {
    TextScene scene(form, kWidth, kHeight, &sink);
    if (!scene.error().empty()) {
      std::fprintf(stderr, "kvr-text-frames: %s\n", scene.error().c_str());
      status = 1;
    } else {
      scene.SetLine({{"吾輩", "わがはい"}, {"は", ""}, {"猫", "ねこ"}, {"である。", ""}}, 16, 28,
                    /*outline=*/true, /*shadow=*/true);
      TextLayout& layout = scene.layout();
      layout.reveal = true;
      layout.characterDelay = 50;
      layout.tickInterval = 0;
      for (int i = 0; i < frames && status == 0; ++i) {
        if (!scene.Frame()) {
          std::fprintf(stderr, "kvr-text-frames: frame %d did not draw\n", i);
          status = 1;
        }
        clock.AdvanceMilliseconds(kFrameMilliseconds);
      }
    }
  }
  os::SetCurrentClock(nullptr);
  if (sink.writeFailed()) {
    std::fprintf(stderr, "kvr-text-frames: could not write into %s\n", argv[2]);
    return 1;
  }
  if (status == 0) {
    std::printf("%llu frames written to %s\n", static_cast<unsigned long long>(sink.frames()),
                argv[2]);
  }
  return status;
}
