// Unscrambling throughput of a 1 MB image (the bytes_per_second column).
#include <benchmark/benchmark.h>

#include <vector>

#include "pmx47/base/DataScrambler.h"
#include "tools/DataFileTool.h"

namespace {

// Scrambles one generated body for each kind, then times only the unscrambling, with a fresh copy
// of the scrambled image for each iteration.
void BM_Unscramble(benchmark::State& state) {
  std::vector<uint8_t> body(1 << 20);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 31);
  const std::vector<uint8_t> image =
      kvr::tools::DataFileTool::Scramble(body, 5, static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> work = image;
  DataScrambler scrambler;
  for (auto _ : state) {
    state.PauseTiming();
    // UnscrambleImage gets a writable buffer, so the scrambled bytes are restored before each
    // call, with the clock paused to leave the copy out.
    work = image;
    state.ResumeTiming();
    benchmark::DoNotOptimize(scrambler.UnscrambleImage(work.data(), work.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

BENCHMARK(BM_Unscramble)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
