// Loading a ZLC3 entry (archive lookup, read, inflate) against zlib's own uncompress of the same
// stream in memory, both measured in this run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "pmx47/base/File.h"
#include "tools/DataFileTool.h"
#include "tools/PackWriter.h"

namespace {

// Picture-like data: runs and gradients with some noise, so that it compresses about 3:1.
std::vector<uint8_t> Payload(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t state = 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525 + 1013904223;
    data[i] = static_cast<uint8_t>((i / 64) + ((state >> 28) & 3));
  }
  return data;
}

struct Fixture {
  std::string archive;
  std::vector<uint8_t> container;
  size_t size = 0;
};

const Fixture& FixtureOf(int64_t megabytes) {
  static std::map<int64_t, Fixture> fixtures;
  auto found = fixtures.find(megabytes);
  if (found != fixtures.end()) return found->second;
  Fixture fixture;
  fixture.size = static_cast<size_t>(megabytes) << 20;
  std::vector<uint8_t> payload = Payload(fixture.size);
  fixture.container = kvr::tools::DataFileTool::Compress(payload, 6);
  kvr::tools::PackWriter writer;
  (void)writer.Add("other.bin", {1, 2, 3});
  (void)writer.Add("big.bmp", fixture.container);
  fixture.archive = BenchFolder() + "/zlc3-" + std::to_string(megabytes) + ".pak";
  (void)writer.Write(fixture.archive);
  return fixtures[megabytes] = std::move(fixture);
}

double UncompressNanoseconds(const Fixture& fixture) {
  int rounds = 0;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::duration::zero();
  while (rounds < 3 || elapsed < std::chrono::milliseconds(300)) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[fixture.size]);
    uLongf produced = fixture.size;
    uncompress(out.get(), &produced, fixture.container.data() + 8, fixture.container.size() - 8);
    benchmark::DoNotOptimize(out.get());
    ++rounds;
    elapsed = std::chrono::steady_clock::now() - start;
  }
  return std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
}

void BM_Zlc3Load(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(state.range(0));
  File file;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!file.LoadByName(fixture.archive, "big.bmp", true)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(file.GetData());
  }
  double load =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.size));
  double reference = UncompressNanoseconds(fixture);
  state.counters["uncompress_ns"] = reference;
  // Load time as a multiple of zlib's uncompress alone (target: at most 1.10).
  state.counters["ratio"] = load / reference;
}

BENCHMARK(BM_Zlc3Load)->ArgName("MB")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
