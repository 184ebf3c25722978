#include "platform/os/MemoryRegistryStore.h"

namespace os {

bool MemoryRegistryStore::Inspect(const std::function<bool(const RegistryTree&)>& reader) {
  std::lock_guard lock(mutex);
  return reader(tree);
}

bool MemoryRegistryStore::Modify(const std::function<bool(RegistryTree&)>& writer) {
  std::lock_guard lock(mutex);
  RegistryTree changed = tree;
  if (!writer(changed)) return false;
  tree = std::move(changed);
  return true;
}

}  // namespace os
