#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The seed corpora of the fuzz targets, written by kvr-fuzz-seeds OUT_DIR into
// OUT_DIR/<target>/. Each target's seeds come from one writer, registered in a .cpp file of
// this folder with one line, followed by the writer's body:
//
//   KVR_FUZZ_SEEDS(fuzz_archive) {
//     seeds.Add("one-entry", archiveBytes);
//   }
//
// Seeds are made with the tool library, never typed in as byte arrays.
namespace kvr::tools {

class FuzzSeedSet {
 public:
  void Add(std::string name, std::vector<uint8_t> bytes) {
    seeds_.emplace_back(std::move(name), std::move(bytes));
  }
  void Add(std::string name, std::string_view bytes) {
    Add(std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Seeds() const { return seeds_; }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds_;
};

using FuzzSeedWriter = void (*)(FuzzSeedSet& seeds);
struct FuzzSeedRegistration {
  const char* target;
  FuzzSeedWriter writer;
};

// Adds a writer to the list that kvr-fuzz-seeds runs; returns true (for static registration).
bool RegisterFuzzSeeds(const char* target, FuzzSeedWriter writer);
const std::vector<FuzzSeedRegistration>& RegisteredFuzzSeeds();

}  // namespace kvr::tools

#define KVR_FUZZ_SEEDS(target)                                        \
  static void target##_WriteSeeds(::kvr::tools::FuzzSeedSet& seeds);  \
  [[maybe_unused]] static const bool target##_registered =            \
      ::kvr::tools::RegisterFuzzSeeds(#target, &target##_WriteSeeds); \
  static void target##_WriteSeeds([[maybe_unused]] ::kvr::tools::FuzzSeedSet& seeds)
