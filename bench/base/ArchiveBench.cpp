// Archive lookup by name: the indexed directory of File against a scan that reopens the archive
// and reads the directory record by record, 64 bytes per read, on every lookup.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/base/BenchFolder.h"
#include "pmx47/base/File.h"
#include "tools/PackWriter.h"

namespace {

// Runs two benchmarks over each pairing of three archive sizes and three name positions. The
// archive for a size is packed on first use and then shared through a static map, so packing stays
// outside the timed loops. One benchmark times File::FindEntry and afterwards times the scan by
// hand to derive a speedup; the other puts the same scan under the library's own timing loop.
enum Position { kFirst = 0, kLast = 1, kMissing = 2 };

std::string EntryName(int64_t i) {
  return "picture\\bg" + std::to_string(i) + ".bmp";
}

// The returned reference stays valid while other sizes are added, since a std::map does not move
// its elements on insertion.
const std::string& ArchiveOf(int64_t entries) {
  static std::map<int64_t, std::string> archives;
  auto found = archives.find(entries);
  if (found != archives.end()) return found->second;
  kvr::tools::PackWriter writer;
  for (int64_t i = 0; i < entries; ++i) (void)writer.Add(EntryName(i), {uint8_t(i), 1, 2, 3});
  std::string path = BenchFolder() + "/bench" + std::to_string(entries) + ".pak";
  (void)writer.Write(path);
  return archives[entries] = path;
}

// The names differ in case from the stored ones, so a hit needs a case-insensitive match. With 100
// entries kLast gives Bg99, and kMissing makes the scan read every record.
std::string NameAt(int64_t entries, int64_t position) {
  if (position == kFirst) return "PICTURE\\BG0.BMP";
  if (position == kLast) return "Picture\\Bg" + std::to_string(entries - 1) + ".BMP";
  return "picture\\missing.bmp";
}

// The lookup as the archive format allows it without an index.
bool LinearFind(File& file, const std::string& archive, const std::string& name) {
  if (!file.OpenArchive(archive, true)) return false;
  bool found = false;
  for (int32_t i = 0; i < file.GetCount() && !found; ++i) {
    if (!file.ReadNextEntry()) break;
    std::string_view entry = file.GetCurrentEntry().Name();
    // Equal sizes are checked first, which keeps strncasecmp within the entry's view and stops a
    // longer name from matching by its prefix.
    found = entry.size() == name.size() && strncasecmp(entry.data(), name.data(), name.size()) == 0;
  }
  file.Close();
  return found;
}

double LinearNanoseconds(const std::string& archive, const std::string& name) {
  File file;
  int rounds = 0;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::duration::zero();
  // Both limits must be met: a 90 ms scan stops after 3 rounds at 270 ms, a 1 ms scan goes on for
  // about 200.
  while (rounds < 3 || elapsed < std::chrono::milliseconds(200)) {
    benchmark::DoNotOptimize(LinearFind(file, archive, name));
    ++rounds;
    elapsed = std::chrono::steady_clock::now() - start;
  }
  return std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
}

void BM_FindEntry(benchmark::State& state) {
  const std::string& archive = ArchiveOf(state.range(0));
  const std::string name = NameAt(state.range(0), state.range(1));
  File file;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(file.FindEntry(archive, name));
  double indexed =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  // Runs after the indexed time is taken, so the scan does not count towards it.
  double linear = LinearNanoseconds(archive, name);
  state.counters["linear_ns"] = linear;
  // How many times faster than the scan (both measured in this run).
  state.counters["speedup"] = linear / indexed;
}

void BM_LinearScan(benchmark::State& state) {
  const std::string& archive = ArchiveOf(state.range(0));
  const std::string name = NameAt(state.range(0), state.range(1));
  File file;
  for (auto _ : state) benchmark::DoNotOptimize(LinearFind(file, archive, name));
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"entries", "position"});
  for (int64_t entries : {100, 1000, 10000}) {
    for (int64_t position : {kFirst, kLast, kMissing}) bench->Args({entries, position});
  }
}

BENCHMARK(BM_FindEntry)->Apply(Sizes);
BENCHMARK(BM_LinearScan)->Apply(Sizes);

}  // namespace
