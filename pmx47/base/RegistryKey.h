#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/RegistryTree.h"

namespace os {
class RegistryStore;
}

// One open registry key below a predefined root, with buffers that keep the last value read.
// Values live in the user's registry store (os::RegistryStore::UserStore() unless another
// store is given); every call on a closed key fails without touching the store.
class RegistryKey {
 public:
  using Root = os::RegistryRoot;

  RegistryKey();
  explicit RegistryKey(os::RegistryStore& store);
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  // Opens an existing key; the key held before is closed either way.
  [[nodiscard]] bool Open(Root root, std::string_view subKey);
  // Opens the key, creating it and the keys above it when missing.
  [[nodiscard]] bool Create(Root root, std::string_view subKey);
  [[nodiscard]] bool OpenClassesRoot(std::string_view subKey);
  [[nodiscard]] bool OpenCurrentUser(std::string_view subKey);
  [[nodiscard]] bool OpenLocalMachine(std::string_view subKey);
  [[nodiscard]] bool OpenCurrentConfig(std::string_view subKey);
  [[nodiscard]] bool CreateClassesRoot(std::string_view subKey);
  [[nodiscard]] bool CreateCurrentUser(std::string_view subKey);
  [[nodiscard]] bool CreateLocalMachine(std::string_view subKey);
  [[nodiscard]] bool CreateCurrentConfig(std::string_view subKey);

  // Deletes a key that has no sub-keys; needs no open key.
  [[nodiscard]] bool DeleteKey(Root root, std::string_view subKey);
  [[nodiscard]] bool DeleteValue(std::string_view name);

  [[nodiscard]] bool SetBinary(std::string_view name, const void* data, uint32_t size);
  // Stores the text and a terminating NUL, as a string value.
  [[nodiscard]] bool SetString(std::string_view name, std::string_view text);
  [[nodiscard]] bool SetDword(std::string_view name, uint32_t value);

  // Reads any value's bytes into the key's binary buffer; out points at them until the next
  // binary read or Close. False (out untouched) when the value cannot be read.
  [[nodiscard]] bool GetBinary(std::string_view name, const uint8_t** out);
  uint32_t GetBinarySize() const { return binarySize; }
  // The text of a string value, up to its terminating NUL (a value stored without one keeps its
  // last character). Empty when the value is missing or not a string.
  const std::string& GetString(std::string_view name);
  // The value of a 4-byte DWORD value; 0 when it is missing, of another type or size.
  uint32_t GetDword(std::string_view name);

  void Close();
  bool IsOpen() const { return key.has_value(); }

 private:
  struct OpenKey {
    Root root;
    std::string subKey;
  };

  std::optional<os::RegistryValue> Read(std::string_view name);
  [[nodiscard]] bool Write(std::string_view name, os::RegistryType type, const void* data,
                           size_t size);

  os::RegistryStore& store;
  std::optional<OpenKey> key;
  std::vector<uint8_t> binaryBuffer;
  std::string stringBuffer;
  uint32_t dwordBuffer = 0;
  uint32_t binarySize = 0;
};
