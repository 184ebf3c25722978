// Text work on the paths of every data load and every script format: Shift-JIS to UTF-8 of a
// game path (each path resolution converts its components), the SJIS-aware path split, and one
// script format piece. Each is reported beside a plain copy of the same bytes in the same run
// (counter "x_copy": time per call over the copy's time per call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace {

const std::string& GamePath() {
  static const std::string path = os::Utf8ToCp932("data\\表紙\\ソフト\\background_01.bmp").value();
  return path;
}

// Nanoseconds per plain copy of n bytes, measured once per process.
double CopyNanoseconds(size_t n) {
  std::string source(n, 'x');
  std::string target;
  constexpr int kRounds = 200000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    target.assign(source);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

template <typename Work>
void RunAgainstCopy(benchmark::State& state, size_t bytes, Work work) {
  const double copy = CopyNanoseconds(bytes);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) work();
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  double perCall = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["x_copy"] = perCall / copy;
}

void BM_Cp932ToUtf8Path(benchmark::State& state) {
  const std::string& path = GamePath();
  RunAgainstCopy(state, path.size(), [&] {
    auto utf8 = os::Cp932ToUtf8(path);
    benchmark::DoNotOptimize(utf8);
  });
}
BENCHMARK(BM_Cp932ToUtf8Path);

void BM_FindFileName(benchmark::State& state) {
  const std::string& path = GamePath();
  RunAgainstCopy(state, path.size(), [&] { benchmark::DoNotOptimize(FindFileName(path.c_str())); });
}
BENCHMARK(BM_FindFileName);

void BM_FormatPiece(benchmark::State& state) {
  const std::string piece = os::Utf8ToCp932("残りHP: %05d").value();
  RunAgainstCopy(state, piece.size(), [&] {
    auto text = FormatPiece(piece, FormatValue::Int(1234));
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_FormatPiece);

}  // namespace

BENCHMARK_MAIN();
