#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "pmx47/base/RegistryKey.h"

// The edges (left, top, right, bottom) that a run kept in the binary value `name` under
// HKEY_LOCAL_MACHINE\`key`: zeros, and a failure of the test, when the value is missing or is not
// four edges long.
inline std::array<int32_t, 4> KeptRect(const char* key, const char* name) {
  std::array<int32_t, 4> edges{};
  RegistryKey registry;
  const uint8_t* data = nullptr;
  EXPECT_TRUE(registry.OpenLocalMachine(key) && registry.GetBinary(name, &data) &&
              registry.GetBinarySize() == sizeof(edges))
      << name;
  if (data != nullptr) std::memcpy(edges.data(), data, sizeof(edges));
  return edges;
}
