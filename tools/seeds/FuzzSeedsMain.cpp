// kvr-fuzz-seeds: writes the seed corpus of every registered fuzz target.
//   kvr-fuzz-seeds OUT_DIR    (writes OUT_DIR/<target>/<seed>)
#include <cstdio>
#include <string>

#include "platform/os/FileSystem.h"
#include "tools/HostFiles.h"
#include "tools/seeds/FuzzSeeds.h"

namespace kvr::tools {

// Function-local so that registrations from other files' static initialisers find it built.
std::vector<FuzzSeedRegistration>& Registry() {
  static std::vector<FuzzSeedRegistration> registry;
  return registry;
}

bool RegisterFuzzSeeds(const char* target, FuzzSeedWriter writer) {
  // Only the pointer is kept, so the name must outlive the registry; KVR_FUZZ_SEEDS passes a
  // string literal, which does.
  Registry().push_back({target, writer});
  return true;
}

const std::vector<FuzzSeedRegistration>& RegisteredFuzzSeeds() {
  return Registry();
}

}  // namespace kvr::tools

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-fuzz-seeds OUT_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  int failures = 0;
  // KVR_FUZZ_SEEDS registers during static initialisation, so the list is filled by now. Its order
  // across source files is unspecified, which affects only the order of the work and the printed
  // lines.
  for (const kvr::tools::FuzzSeedRegistration& registration : kvr::tools::RegisteredFuzzSeeds()) {
    kvr::tools::FuzzSeedSet seeds;
    registration.writer(seeds);
    const std::string folder = root + "/" + registration.target;
    // A folder that cannot be made ends the run at once, whereas a seed that cannot be written is
    // counted and the rest are still tried; both give exit status 1.
    if (!os::FileSystem::MakeDirectories(folder)) {
      std::fprintf(stderr, "kvr-fuzz-seeds: cannot create %s\n", folder.c_str());
      return 1;
    }
    for (const auto& [name, bytes] : seeds.Seeds()) {
      // The seed name becomes the file name, so names must differ within a target.
      if (!kvr::tools::HostFiles::Write(folder + "/" + name, bytes)) {
        std::fprintf(stderr, "kvr-fuzz-seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        ++failures;
      }
    }
    std::printf("%s: %zu seeds\n", registration.target, seeds.Seeds().size());
  }
  return failures == 0 ? 0 : 1;
}
