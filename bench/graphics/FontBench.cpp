// Message text on the drawing devices.
//   RevealedPage/<form>: one frame of a revealed 200-character page (ten lines of twenty) with
//     outline and shadow, drawn through the text layout: CPU time of the drawing thread per
//     frame ("cpu_ms", target under 1 ms on the OpenGL device, printed as "target_ms"), beside
//     a reference in the same run: the same quads handed to the device in one prepared draw
//     call ("ratio" = page / reference). Both sides alternate after a warm-up.
//   RevealedPageEngine/<form>: the same frame on the recording device, which draws nothing: the
//     CPU the engine itself spends, without the OpenGL driver's vertex work.
//   FirstShow200Kanji/<form>: 200 kanji never drawn before, put into a fresh atlas and drawn
//     once with outline and shadow ("ms"), beside rendering 200 glyphs alone ("ratio").
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/RecordingDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontGlyph.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/GdiSpriteFont.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "pmx47/graphics/TextLayout.h"

namespace {

enum Form { kSpriteFont, kSpriteFont2, kGdi };
constexpr int32_t kWidth = 640, kHeight = 480, kFontHeight = 24;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double CpuSeconds(F&& f) {
  const double start = ThreadCpuSeconds();
  f();
  return ThreadCpuSeconds() - start;
}

// n different kanji in Shift-JIS, from the first of the common ones on (`skip` characters in).
std::vector<std::string> Kanji(int n, int skip = 0) {
  std::vector<std::string> out;
  int index = 0;
  for (int lead = 0x88; lead <= 0xEA && static_cast<int>(out.size()) < n; ++lead) {
    if (lead == 0xA0) lead = 0xE0;  // past the one-byte katakana
    for (int trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      if (index++ < skip) continue;
      out.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      if (static_cast<int>(out.size()) == n) break;
    }
  }
  return out;
}

const std::string& Gothic() {
  static const std::string face = os::Utf8ToCp932Lossy("ＭＳ ゴシック");
  return face;
}

// The device of a form with one font, and a layout of records drawn by it.
class Bench {
 public:
  Bench(Form form, bool recording = false) : form_(form), clear_(!recording) {
    if (recording) {
      graphics_.SetDeviceFactory([](const DeviceRequest& r, std::string*) {
        return std::make_unique<video::RecordingDevice>(r.width, r.height);
      });
    }
    if (form == kGdi) {
      ready_ =
          gdi_.Init(kWidth, kHeight, 60) && gdi_.CreateSurface(&backBuffer_, kWidth, kHeight, 32);
      gdi_.SetBackBuffer(&backBuffer_);
      gdi_.SetRenderTarget(&backBuffer_);
      ready_ = ready_ && gdi_.CreateFont(&gdiFont_, Gothic(), kFontHeight, 400, false);
      return;
    }
    graphics_.SetFrameSink(&sink_);
    ready_ = graphics_.Create(nullptr, kWidth, kHeight, 32, 0xF08, -1) &&
             graphics_.AttachToCurrentThread();
    ready_ = ready_ &&
             (form == kSpriteFont
                  ? graphics_.CreateD3DXFont(&spriteFont_, Gothic(), kFontHeight, 400, false)
                  : graphics_.CreateSpriteFont(&spriteFont2_, Gothic(), kFontHeight, 400, false));
  }
  bool ready() const { return ready_; }
  BaseSpriteFont* font() {
    if (form_ == kGdi) return &gdiFont_;
    return form_ == kSpriteFont ? static_cast<BaseSpriteFont*>(&spriteFont_) : &spriteFont2_;
  }
  DGraphics& graphics() { return graphics_; }

  void SetPage(const std::vector<std::string>& characters) {
    layout_.ClearRecords();
    layout_.wrapByColumns = true;
    layout_.columnLimit = 40;
    layout_.origin.Set(20, 20);
    for (const std::string& c : characters) {
      FontOperator record;
      record.SetText(c, true, 0);
      record.font = font();
      record.textColor = FloatColor{1, 1, 1, 1};
      record.edgeColor = FloatColor{0, 0, 0, 1};
      record.outline = record.shadow = record.alternate = true;
      record.shadowOffset.Set(2, 2);
      layout_.AddRecord(record);
    }
    layout_.Arrange();
    layout_.RevealAll();
  }

  // One frame of the page: the scene (or the GDI back buffer) cleared and the layout drawn.
  void Frame() {
    if (form_ == kGdi) {
      (void)gdi_.ClearBackBuffer(0xFF203040);
      (void)layout_.Draw();
      return;
    }
    (void)graphics_.BeginScene();
    // The recording device clears pixel by pixel in memory: that is not the engine's cost.
    if (clear_) (void)graphics_.Clear(0xFF203040, DGraphics::kClearTarget);
    (void)layout_.Draw();
    (void)graphics_.EndScene();
  }

 private:
  Form form_;
  bool clear_;
  bool ready_ = false;
  video::PngFrameSink sink_;
  DGraphics graphics_;
  GdiGraphics gdi_;
  GdiSprite backBuffer_;
  SpriteFont spriteFont_;
  SpriteFont2 spriteFont2_;
  GdiSpriteFont gdiFont_;
  TextLayout layout_;
};

void RevealedPage(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  Bench bench(form);
  if (!bench.ready()) {
    state.SkipWithError("no device or font");
    return;
  }
  bench.SetPage(Kanji(200));
  // The reference: the quads of one frame of the atlas font, prepared once and handed over in
  // one draw call (for the GDI form, the same glyph count written with TextOut).
  std::vector<GlyphVertex> vertices;
  std::vector<uint16_t> indices;
  std::shared_ptr<video::VideoTexture> atlas;
  GdiSpriteFont* gdiFont = form == kGdi ? static_cast<GdiSpriteFont*>(bench.font()) : nullptr;
  if (form != kGdi) {
    SpriteFont2 probe;
    (void)bench.graphics().CreateSpriteFont(&probe, Gothic(), kFontHeight, 400, false);
    (void)probe.PrepareString(Kanji(1)[0], true);
    (void)probe.Begin();
    for (int i = 0; i < 2000; ++i) {
      probe.SetPosition(static_cast<float>(20 + (i / 10) % 20 * 24), 20.0f + (i / 200) * 24);
      (void)probe.DrawString(Kanji(1)[0], true);
    }
    vertices = probe.batch().vertices();
    indices = probe.batch().indices();
    vertices.resize(8000);
    indices.resize(12000);
    atlas = probe.batch().texture()->texture;
  }
  auto reference = [&] {
    if (form == kGdi) {
      for (int i = 0; i < 2000; ++i) {
        gdiFont->SetPosition(static_cast<float>(20 + (i / 10) % 20 * 24), 20.0f + (i / 200) * 24);
        (void)gdiFont->DrawString(Kanji(1)[0], true);
      }
      return;
    }
    video::VideoDevice* device = bench.graphics().GetDevice();
    (void)bench.graphics().BeginScene();
    (void)device->SetTexture(0, atlas);
    (void)device->SetFvf(video::fvf::kGlyphVertex);
    (void)device->DrawIndexedPrimitiveUp(video::PrimitiveType::kTriangleList, 0, 8000, 4000,
                                         indices.data(), vertices.data(), sizeof(GlyphVertex));
    (void)device->SetTexture(0, nullptr);
    (void)bench.graphics().EndScene();
  };
  for (int i = 0; i < 20; ++i) {  // warm-up: glyphs in the atlas, caches filled
    bench.Frame();
    reference();
  }
  double page = 0, bare = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    page += CpuSeconds([&] { bench.Frame(); });
    bare += CpuSeconds(reference);
    ++frames;
  }
  state.counters["cpu_ms"] = page / static_cast<double>(frames) * 1e3;
  state.counters["reference_cpu_ms"] = bare / static_cast<double>(frames) * 1e3;
  state.counters["ratio"] = page / bare;
  state.counters["target_ms"] = 1.0;
}
BENCHMARK(RevealedPage)
    ->ArgName("form")
    ->Arg(kSpriteFont)
    ->Arg(kSpriteFont2)
    ->Arg(kGdi)
    ->Unit(benchmark::kMillisecond);

void RevealedPageEngine(benchmark::State& state) {
  Bench bench(static_cast<Form>(state.range(0)), /*recording=*/true);
  if (!bench.ready()) {
    state.SkipWithError("no device or font");
    return;
  }
  bench.SetPage(Kanji(200));
  for (int i = 0; i < 20; ++i) bench.Frame();
  double page = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    page += CpuSeconds([&] { bench.Frame(); });
    ++frames;
  }
  state.counters["cpu_ms"] = page / static_cast<double>(frames) * 1e3;
  state.counters["target_ms"] = 1.0;
}
BENCHMARK(RevealedPageEngine)
    ->ArgName("form")
    ->Arg(kSpriteFont)
    ->Arg(kSpriteFont2)
    ->Unit(benchmark::kMillisecond);

void FirstShow200Kanji(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  Bench bench(form);
  if (!bench.ready()) {
    state.SkipWithError("no device or font");
    return;
  }
  // The reference renders the same characters one pixel larger: glyphs no cache holds either.
  FontGlyph glyph;
  (void)glyph.Create(Gothic(), kFontHeight + 1, 400, false, false, false);
  // Characters no run has shown: the glyph cache of the process outlives each benchmark. A first
  // round, not counted, compiles the device's shader variants and loads the face.
  static int used = 0;
  auto fresh = [] {
    used += 200;
    return Kanji(200, used);
  };
  bench.SetPage(fresh());
  bench.Frame();
  double shown = 0, rendered = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const std::vector<std::string> kanji = fresh();
    bench.SetPage({});
    state.PauseTiming();
    bench.graphics().fontTextures().Clear();
    bench.graphics().fontTextures().SetDevice(&bench.graphics());
    state.ResumeTiming();
    const double start = ThreadCpuSeconds();
    bench.SetPage(kanji);
    bench.Frame();
    shown += ThreadCpuSeconds() - start;
    rendered += CpuSeconds([&] {
      for (const std::string& c : kanji) benchmark::DoNotOptimize(glyph.Build(c, true));
    });
    ++runs;
  }
  state.counters["ms"] = shown / static_cast<double>(runs) * 1e3;
  state.counters["glyphs_only_ms"] = rendered / static_cast<double>(runs) * 1e3;
  state.counters["ratio"] = shown / rendered;
}
BENCHMARK(FirstShow200Kanji)
    ->ArgName("form")
    ->Arg(kSpriteFont)
    ->Arg(kSpriteFont2)
    ->Arg(kGdi)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
