#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The predefined roots that registry keys hang below. Every root is an independent tree of the
// per-user store; none of them is shared between users or needs special rights.
enum class RegistryRoot : uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Value types, numbered as the stored values of game scripts and tools expect them.
enum class RegistryType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegistryValue {
  RegistryType type = RegistryType::Binary;
  std::vector<uint8_t> data;

  bool operator==(const RegistryValue&) const = default;
};

// An in-memory registry: keys below the five roots, each with named values. Key and value names
// are Shift-JIS byte strings compared without ASCII letter case (the bytes of double-byte
// characters are compared as they are). Sub-key paths separate their keys with backslashes;
// empty elements are skipped, and ".." is an ordinary key name. Not thread-safe: the stores
// around it lock.
class RegistryTree {
 public:
  bool KeyExists(RegistryRoot root, std::string_view subKey) const;
  // Creates the key and every missing key above it. True when the key exists afterwards.
  bool CreateKey(RegistryRoot root, std::string_view subKey);
  // Deletes a key that has no sub-keys; a root itself cannot be deleted.
  bool DeleteKey(RegistryRoot root, std::string_view subKey);
  // The value, or null when the key or the value does not exist.
  const RegistryValue* FindValue(RegistryRoot root, std::string_view subKey,
                                 std::string_view name) const;
  // False when the key does not exist.
  bool SetValue(RegistryRoot root, std::string_view subKey, std::string_view name,
                RegistryValue value);
  bool DeleteValue(RegistryRoot root, std::string_view subKey, std::string_view name);

  // The stored text form: a header line, then one "key" line per key and one "value" line per
  // value of the key above it. Every name and every value's bytes are written escaped, so the
  // text is plain ASCII whatever the names hold.
  std::string Serialize() const;
  // How far the stored text could be read.
  struct ParseReport {
    enum class Kind {
      kWhole,         // every line was read
      kDamaged,       // some lines could not be read (the first one is `line`)
      kNewerVersion,  // the header names a later version of the form; nothing was read
      kForeign,       // the text is not the stored form at all; nothing was read
    };
    Kind kind = Kind::kWhole;
    size_t line = 0;     // 1-based line of the first problem
    std::string detail;  // what is wrong there, in English
  };

  // Reads the stored text form. A UTF-8 byte-order mark and CR LF line ends are accepted. Lines
  // that cannot be read are skipped, so a damaged store still reads what is whole; the report
  // says what was skipped, so that a writer never replaces text it could not read. Nothing read
  // from the text is trusted beyond its own length.
  static RegistryTree Parse(std::string_view text, ParseReport* report = nullptr);

  bool operator==(const RegistryTree&) const = default;

 private:
  struct NamedValue {
    std::string name;  // as first written
    RegistryValue value;
    bool operator==(const NamedValue&) const = default;
  };
  struct Key {
    std::vector<std::string> names;  // the path elements as first written, root name first
    std::map<std::string, NamedValue> values;  // by folded name
    bool operator==(const Key&) const = default;
  };
  using KeyPath = std::vector<std::string>;  // folded elements, root name first

  static KeyPath FoldedPath(RegistryRoot root, std::string_view subKey);
  bool ParseLine(std::string_view line, Key*& current);
  Key* FindKey(RegistryRoot root, std::string_view subKey);
  const Key* FindKey(RegistryRoot root, std::string_view subKey) const;
  bool HasSubKeys(const KeyPath& path) const;
  // Adds the key named by names (root name first) and every missing key above it. A root is
  // listed only once it holds a value or a key below it.
  Key& EmplaceKey(const std::vector<std::string>& names);

  std::map<KeyPath, Key> keys;
};

}  // namespace os
