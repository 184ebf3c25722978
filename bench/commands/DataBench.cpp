// Script data files: the typed data records of a 100,000-element Int array and of a
// 10,000-string list saved (collected, then landed through a temporary file) and loaded (read
// whole, records checked and stored), each beside the same bytes written or read with the C
// library; and LoadList on a 1 MB list file against reading and splitting it with the standard
// library. Both sides are measured in this run, warmed up and alternated; "ratio" is the
// engine's time over the reference's (target for LoadList: at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "bench/support/SideBySide.h"
#include "engine/commands/FileObject.h"
#include "engine/commands/TypedData.h"
#include "engine/script/Variable.h"
#include "pmx47/base/GameSystem.h"

namespace {

constexpr int32_t kInts = 100'000;
constexpr int32_t kStrings = 10'000;

template <spt::ValueType VT>
struct Fixture {
  Variable<VT> variable;
  std::string path;
  std::vector<uint8_t> bytes;  // the record as the engine writes it

  Fixture(const char* name, int32_t count) : path(BenchFolder() + "/" + name) {
    variable.count = count;
    variable.Allocate();
  }
  std::span<ElementOf<VT>* const> Elements() { return variable.elements; }
};

// The C library's side: the same bytes written to a temporary file that is renamed into place.
void WriteWithCLibrary(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".ref";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::rename(temporary.c_str(), (path + ".copy").c_str());
}

std::vector<uint8_t> ReadWithCLibrary(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  std::fseek(file, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  std::fclose(file);
  return bytes;
}

template <spt::ValueType VT>
void SaveAndLoad(benchmark::State& state, Fixture<VT>& fixture) {
  typeddata::AppendRecord<VT>(fixture.bytes, fixture.Elements());
  FileObject file;
  bool ok = true;
  auto save = [&] {
    ok = ok && file.OpenWrite(fixture.path);
    typeddata::AppendRecord<VT>(*file.Output(), fixture.Elements());
    ok = ok && file.Close();
  };
  auto load = [&] {
    ok = ok && file.OpenRead(fixture.path) &&
         typeddata::ReadRecord<VT>(*file.Input(), fixture.Elements()).result ==
             typeddata::ReadResult::kRead;
    file.Close();
  };
  auto referenceSave = [&] { WriteWithCLibrary(fixture.path, fixture.bytes); };
  std::vector<ElementOf<VT>> values(fixture.variable.storage.size());
  auto referenceLoad = [&] {
    // The bytes read, and the elements given their values (as a record read does).
    const std::vector<uint8_t> bytes = ReadWithCLibrary(fixture.path);
    benchmark::DoNotOptimize(bytes.data());
    for (size_t i = 0; i < values.size(); ++i) *fixture.variable.elements[i] = values[i];
  };
  const bool saving = state.range(0) == 0;
  SideBySide sides;
  for (int i = 0; i < 2; ++i) {
    saving ? sides.Round(save, referenceSave) : sides.Round(load, referenceLoad);
  }
  sides.Restart();
  for (auto _ : state) saving ? sides.Round(save, referenceSave) : sides.Round(load, referenceLoad);
  if (!ok) state.SkipWithError("the record could not be saved or loaded");
  state.counters["engine_ms"] = sides.EngineSeconds() * 1e3;
  state.counters["c_library_ms"] = sides.ReferenceSeconds() * 1e3;
  state.counters["MB_per_s"] =
      static_cast<double>(fixture.bytes.size()) / 1e6 / std::max(sides.EngineSeconds(), 1e-9);
  state.counters["ratio"] = sides.Cost();
}

void BM_TypedDataInts(benchmark::State& state) {
  Fixture<spt::ValueType::Int> fixture("ints.dat", kInts);
  for (int32_t i = 0; i < kInts; ++i) fixture.variable.storage[i] = i * 7 - 50'000;
  SaveAndLoad(state, fixture);
}
BENCHMARK(BM_TypedDataInts)->ArgName("load")->Arg(0)->Arg(1)->Apply(WithMinimum);

void BM_TypedDataStringList(benchmark::State& state) {
  Fixture<spt::ValueType::ListString> fixture("strings.dat", 1);
  StringList& list = fixture.variable.storage[0];
  for (int32_t i = 0; i < kStrings; ++i) list.push_back("line " + std::to_string(i) + " of text");
  SaveAndLoad(state, fixture);
}
BENCHMARK(BM_TypedDataStringList)->ArgName("load")->Arg(0)->Arg(1)->Apply(WithMinimum);

// A list file of about 1 MB: lines of 10 to 40 bytes ended by CR LF.
const std::string& ListFile() {
  static const std::string name = [] {
    std::string text;
    uint32_t state = 7;
    while (text.size() < (size_t{1} << 20)) {
      state = state * 1664525 + 1013904223;
      text.append(10 + (state >> 27), static_cast<char>('a' + (state >> 8) % 26));
      text += "\r\n";
    }
    std::ofstream(BenchFolder() + "/list.lst", std::ios::binary) << text;
    return std::string("list.lst");
  }();
  return name;
}

void BM_LoadList(benchmark::State& state) {
  GameSystem system;
  system.dataFolders.dataFolder = BenchFolder();
  const std::string& name = ListFile();
  size_t lines = 0;
  auto engine = [&] {
    std::vector<std::string> out;
    (void)system.LoadListFile(out, name);
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  };
  auto reference = [&] {
    std::ifstream in(BenchFolder() + "/" + name, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) out.push_back(std::move(line));
    }
    benchmark::DoNotOptimize(out.data());
  };
  SideBySide sides;
  for (int i = 0; i < 2; ++i) sides.Round(engine, reference);
  sides.Restart();
  for (auto _ : state) sides.Round(engine, reference);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["engine_ms"] = sides.EngineSeconds() * 1e3;
  state.counters["std_ms"] = sides.ReferenceSeconds() * 1e3;
  state.counters["ratio"] = sides.Cost();
}
BENCHMARK(BM_LoadList)->Apply(WithMinimum);

}  // namespace
