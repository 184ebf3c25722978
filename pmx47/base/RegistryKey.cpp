/*
 * Wraps a registry store so that callers can work on one key at a time. The open key is only a
 * remembered root and path, not a system handle, and each read or write passes both to the store
 * again. Writes meet in Write and reads in Read, which is where a closed key is refused. The
 * getters keep their results in member buffers, so a returned pointer or reference lives only
 * until a later read of the same kind, Close or destruction.
 */
#include "pmx47/base/RegistryKey.h"

#include <algorithm>
#include <cstring>

#include "platform/os/RegistryStore.h"

using os::RegistryType;
using os::RegistryValue;

RegistryKey::RegistryKey() : RegistryKey(os::RegistryStore::UserStore()) {}

RegistryKey::RegistryKey(os::RegistryStore& store) : store(store) {}

RegistryKey::~RegistryKey() {
  Close();
}

bool RegistryKey::Open(Root root, std::string_view subKey) {
  // Close comes first, so a failed Open leaves no key held. It also clears the string buffer, so
  // subKey must not be a view of the text GetString returned.
  Close();
  if (!store.KeyExists(root, subKey)) return false;
  key = OpenKey{root, std::string(subKey)};
  return true;
}

bool RegistryKey::Create(Root root, std::string_view subKey) {
  Close();
  if (!store.CreateKey(root, subKey)) return false;
  key = OpenKey{root, std::string(subKey)};
  return true;
}

bool RegistryKey::OpenClassesRoot(std::string_view subKey) {
  return Open(Root::ClassesRoot, subKey);
}
bool RegistryKey::OpenCurrentUser(std::string_view subKey) {
  return Open(Root::CurrentUser, subKey);
}
bool RegistryKey::OpenLocalMachine(std::string_view subKey) {
  return Open(Root::LocalMachine, subKey);
}
bool RegistryKey::OpenCurrentConfig(std::string_view subKey) {
  return Open(Root::CurrentConfig, subKey);
}
bool RegistryKey::CreateClassesRoot(std::string_view subKey) {
  return Create(Root::ClassesRoot, subKey);
}
bool RegistryKey::CreateCurrentUser(std::string_view subKey) {
  return Create(Root::CurrentUser, subKey);
}
bool RegistryKey::CreateLocalMachine(std::string_view subKey) {
  return Create(Root::LocalMachine, subKey);
}
bool RegistryKey::CreateCurrentConfig(std::string_view subKey) {
  return Create(Root::CurrentConfig, subKey);
}

// Works on the store directly and leaves the held key alone: IsOpen stays true even when the
// deleted key is the one held.
bool RegistryKey::DeleteKey(Root root, std::string_view subKey) {
  return store.DeleteKey(root, subKey);
}

bool RegistryKey::DeleteValue(std::string_view name) {
  return key && store.DeleteValue(key->root, key->subKey, name);
}

bool RegistryKey::Write(std::string_view name, RegistryType type, const void* data, size_t size) {
  // Null data is accepted only with size 0, which stores an empty value; memcpy is then skipped,
  // as it must not be given a null pointer.
  if (!key || (data == nullptr && size != 0)) return false;
  RegistryValue value{type, std::vector<uint8_t>(size)};
  if (size != 0) std::memcpy(value.data.data(), data, size);
  return store.SetValue(key->root, key->subKey, name, value);
}

bool RegistryKey::SetBinary(std::string_view name, const void* data, uint32_t size) {
  return Write(name, RegistryType::Binary, data, size);
}

bool RegistryKey::SetString(std::string_view name, std::string_view text) {
  // The copy supplies the terminating NUL that a string_view need not have: "ab" is stored as 3
  // bytes.
  std::string stored(text);
  return Write(name, RegistryType::String, stored.c_str(), stored.size() + 1);
}

bool RegistryKey::SetDword(std::string_view name, uint32_t value) {
  // Lowest byte first, the order GetDword reads: 0x01020304 is stored as 04 03 02 01.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Write(name, RegistryType::Dword, bytes, sizeof bytes);
}

std::optional<RegistryValue> RegistryKey::Read(std::string_view name) {
  if (!key) return std::nullopt;
  return store.GetValue(key->root, key->subKey, name);
}

bool RegistryKey::GetBinary(std::string_view name, const uint8_t** out) {
  std::optional<RegistryValue> value = Read(name);
  // A failed read leaves the previous bytes and size in place. The limit keeps the size within the
  // 32 bits of binarySize.
  if (!value || value->data.size() > UINT32_MAX) return false;
  binaryBuffer = std::move(value->data);
  binarySize = static_cast<uint32_t>(binaryBuffer.size());
  if (out != nullptr) *out = binaryBuffer.data();
  return true;
}

const std::string& RegistryKey::GetString(std::string_view name) {
  // Cleared before the read so that a failure returns empty text, not the last value. Every call
  // returns this same string, so a caller who needs two values copies the first.
  stringBuffer.clear();
  std::optional<RegistryValue> value = Read(name);
  if (!value || value->type != RegistryType::String) return stringBuffer;
  const auto& data = value->data;
  // When no NUL is found, end is data.end() and the whole value is taken.
  const auto end = std::find(data.begin(), data.end(), uint8_t{0});
  stringBuffer.assign(data.begin(), end);
  return stringBuffer;
}

uint32_t RegistryKey::GetDword(std::string_view name) {
  dwordBuffer = 0;
  std::optional<RegistryValue> value = Read(name);
  if (!value || value->type != RegistryType::Dword || value->data.size() != 4) return 0;
  const auto& d = value->data;
  dwordBuffer = static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
                static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24;
  return dwordBuffer;
}

void RegistryKey::Close() {
  key.reset();
  stringBuffer.clear();
  // Clearing alone would keep the capacity; shrink_to_fit asks for the memory back after a large
  // value.
  binaryBuffer.clear();
  binaryBuffer.shrink_to_fit();
  binarySize = 0;
}
