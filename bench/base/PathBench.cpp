// Resolving a game path: written as it lies on disk (one stat) and in another case (the walk
// through the cached folder listings).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/base/BenchFolder.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "tools/HostFiles.h"

namespace {

const std::string& Fixture() {
  static const std::string folder = [] {
    std::string root = BenchFolder() + "/Game/Data/Picture";
    (void)os::FileSystem::MakeDirectories(root);
    for (int i = 0; i < 500; ++i) {
      (void)kvr::tools::HostFiles::WriteText(root + "/Bg" + std::to_string(i) + ".bmp", "x");
    }
    return BenchFolder();
  }();
  return folder;
}

void BM_ResolvePath(benchmark::State& state) {
  const std::string path = Fixture() + (state.range(0) == 0 ? "\\Game\\Data\\Picture\\Bg250.bmp"
                                                            : "\\GAME\\data\\PICTURE\\bg250.BMP");
  os::PathResolver& resolver = os::PathResolver::Instance();
  for (auto _ : state) benchmark::DoNotOptimize(resolver.FindExisting(path));
}

BENCHMARK(BM_ResolvePath)->ArgName("other_case")->Arg(0)->Arg(1);

}  // namespace
