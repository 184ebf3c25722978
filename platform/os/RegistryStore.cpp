/*
 * Turns single registry operations into callbacks run against a RegistryTree. Reads go through
 * Inspect, which lends a const tree; changes go through Modify, which lends a mutable one. The
 * callback's bool tells either whether the operation succeeded, and the tree is reached only
 * inside the callback.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/FileRegistryStore.h"

namespace os {

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view subKey) {
  return Inspect([&](const RegistryTree& tree) { return tree.KeyExists(root, subKey); });
}

bool RegistryStore::CreateKey(RegistryRoot root, std::string_view subKey) {
  return Modify([&](RegistryTree& tree) { return tree.CreateKey(root, subKey); });
}

bool RegistryStore::DeleteKey(RegistryRoot root, std::string_view subKey) {
  return Modify([&](RegistryTree& tree) { return tree.DeleteKey(root, subKey); });
}

std::optional<RegistryValue> RegistryStore::GetValue(RegistryRoot root, std::string_view subKey,
                                                     std::string_view name) {
  std::optional<RegistryValue> result;
  Inspect([&](const RegistryTree& tree) {
    const RegistryValue* value = tree.FindValue(root, subKey, name);
    // Copied while the tree is at hand, because the pointer refers to the tree's own value; a
    // missing value leaves the result empty.
    if (value != nullptr) result = *value;
    return value != nullptr;
  });
  return result;
}

bool RegistryStore::SetValue(RegistryRoot root, std::string_view subKey, std::string_view name,
                             const RegistryValue& value) {
  return Modify([&](RegistryTree& tree) { return tree.SetValue(root, subKey, name, value); });
}

bool RegistryStore::DeleteValue(RegistryRoot root, std::string_view subKey, std::string_view name) {
  return Modify([&](RegistryTree& tree) { return tree.DeleteValue(root, subKey, name); });
}

RegistryStore& RegistryStore::UserStore() {
  // Built on the first call, so the default path is worked out once and later callers share this
  // store.
  static FileRegistryStore store(FileRegistryStore::DefaultPath());
  return store;
}

}  // namespace os
