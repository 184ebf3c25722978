// Loading a ZLC3 entry (archive lookup, read, inflate) against zlib's own uncompress of the same
// stream in memory into a new buffer, both measured in this run, warmed up and alternated. Large
// blocks are fresh pages from the system on both sides (a fixed mmap threshold, so the allocator
// does not keep freed blocks around as it would after a run of same-sized loads): every output
// buffer faults its pages in, as a load does in real use.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "bench/support/SideBySide.h"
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
    data[i] = static_cast<uint8_t>((i / 64) + (state >> 31));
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

void BM_Zlc3Load(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 64 << 10);
  const Fixture& fixture = FixtureOf(state.range(0));
  File file;
  bool loaded = true;
  auto engine = [&] {
    loaded = loaded && file.LoadByName(fixture.archive, "big.bmp", true);
    benchmark::DoNotOptimize(file.GetData());
    file.Free();
  };
  auto reference = [&] {
    std::unique_ptr<uint8_t[]> out(new uint8_t[fixture.size]);
    uLongf produced = fixture.size;
    uncompress(out.get(), &produced, fixture.container.data() + 8, fixture.container.size() - 8);
    benchmark::DoNotOptimize(out.get());
  };
  SideBySide sides;
  for (int i = 0; i < 2; ++i) sides.Round(engine, reference);
  sides.Restart();
  for (auto _ : state) sides.Round(engine, reference);
  if (!loaded) state.SkipWithError("load failed");
  state.counters["load_ms"] = sides.EngineSeconds() * 1e3;
  state.counters["uncompress_ms"] = sides.ReferenceSeconds() * 1e3;
  state.counters["packed_share"] = static_cast<double>(fixture.container.size()) / fixture.size;
  // Load time as a multiple of zlib's uncompress alone (target: at most 1.10).
  state.counters["ratio"] = sides.Cost();
}

BENCHMARK(BM_Zlc3Load)
    ->Apply(WithMinimum)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
