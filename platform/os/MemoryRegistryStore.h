#pragma once

#include <mutex>

#include "platform/os/RegistryStore.h"

namespace os {

// A registry kept in memory only, for tests and for runs that must leave no trace.
class MemoryRegistryStore final : public RegistryStore {
 protected:
  bool Inspect(const std::function<bool(const RegistryTree&)>& reader) override;
  bool Modify(const std::function<bool(RegistryTree&)>& writer) override;

 private:
  std::mutex mutex;
  RegistryTree tree;
};

}  // namespace os
