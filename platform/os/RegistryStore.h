#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/os/RegistryTree.h"

namespace os {

// The registry service: keys and values kept per user. The operations are safe to call from
// several threads; each one sees the latest state, including writes by other processes when the
// store is shared with them.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  bool KeyExists(RegistryRoot root, std::string_view subKey);
  [[nodiscard]] bool CreateKey(RegistryRoot root, std::string_view subKey);
  [[nodiscard]] bool DeleteKey(RegistryRoot root, std::string_view subKey);
  std::optional<RegistryValue> GetValue(RegistryRoot root, std::string_view subKey,
                                        std::string_view name);
  [[nodiscard]] bool SetValue(RegistryRoot root, std::string_view subKey, std::string_view name,
                              const RegistryValue& value);
  [[nodiscard]] bool DeleteValue(RegistryRoot root, std::string_view subKey, std::string_view name);

  // The store of this user, kept in the XDG config folder. Created on first use.
  static RegistryStore& UserStore();

 protected:
  // Runs reader on the current state; its answer is the result.
  virtual bool Inspect(const std::function<bool(const RegistryTree&)>& reader) = 0;
  // Runs writer on the current state and keeps what it changed when it answers true; an
  // answer of false, or a change that cannot be kept, leaves the store as it was.
  virtual bool Modify(const std::function<bool(RegistryTree&)>& writer) = 0;
};

}  // namespace os
