#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::tools {

// One key that a description may hold: what its value is, the range it must keep, and what it
// means. The writers' tables of keys check the descriptions and print the keys' reference.
struct ConfigKey {
  enum class Kind {
    kInt,       // a number from min to max
    kBool,      // 0 or 1, yes or no, true or false
    kText,      // UTF-8 text, written as Shift-JIS of at most maxBytes bytes (0: any length)
    kIntList,   // up to maxCount numbers (0: any count) from min to max, separated by '|'
    kBoolList,  // up to maxCount booleans
    kTextList,  // up to maxCount texts
    kRecord,    // a key that may repeat, one record per line; its reader checks the fields
  };
  std::string_view name;
  Kind kind = Kind::kInt;
  int64_t min = 0;
  int64_t max = 0;
  size_t maxCount = 0;
  size_t maxBytes = 0;
  // Texts are names of folders or files below the game's folders: no drive, no ".." that
  // climbs above the folder.
  bool path = false;
  std::string_view meaning;
  // How the value is written, where the kind does not say it (records, pairs).
  std::string_view form = {};

  // The value's form for the reference, e.g. "int 0-7" or "up to 6 texts".
  std::string Form() const;
};

// What is wrong with a description, and on which line (0: the description as a whole).
struct ConfigError {
  int line = 0;
  std::string message;

  // "FILE:LINE: message", or "FILE: message" without a line.
  std::string Format(std::string_view file) const;
};

// The small "key = value" text that the game-data writer tools read. '#' starts a comment; list
// values are separated by '|'. Every key must be one of the writer's keys, and only records may
// repeat.
class ConfigText {
 public:
  struct Value {
    std::string text;
    int line = 0;
  };

  [[nodiscard]] bool Parse(std::string_view text, std::span<const ConfigKey> keys,
                           ConfigError& error);

  // The value of a key, or null when the description does not give it.
  const Value* Find(std::string_view key) const;
  // Every value of a record key, in order.
  const std::vector<Value>& All(std::string_view key) const;

  static std::vector<std::string> SplitList(std::string_view value);
  // The keys as a reference: one line per key with its form and meaning.
  static std::string Reference(std::span<const ConfigKey> keys);
  // The same as a Markdown table (Key, Value, Meaning), as docs/game-files.md holds it.
  static std::string MarkdownReference(std::span<const ConfigKey> keys);

 private:
  std::map<std::string, std::vector<Value>, std::less<>> values_;
};

// Reads typed values from a parsed description, checking each against its key's form and range.
// Every failure fills the error with the line and a message that names the key.
class ConfigReader {
 public:
  ConfigReader(const ConfigText& config, std::span<const ConfigKey> keys, ConfigError& error)
      : config_(config), keys_(keys), error_(error) {}

  bool Has(std::string_view key) const { return config_.Find(key) != nullptr; }
  // Each leaves out unchanged when the key is not given.
  [[nodiscard]] bool Int(std::string_view key, int32_t& out);
  [[nodiscard]] bool Bool(std::string_view key, bool& out);
  [[nodiscard]] bool Text(std::string_view key, std::string& out);
  [[nodiscard]] bool Ints(std::string_view key, std::vector<int32_t>& out);
  [[nodiscard]] bool Bools(std::string_view key, std::vector<bool>& out);
  [[nodiscard]] bool Texts(std::string_view key, std::vector<std::string>& out);

  // The fields of one record value: exactly `count` of them, separated by '|'.
  [[nodiscard]] bool Fields(std::string_view key, const ConfigText::Value& value, size_t count,
                            std::vector<std::string>& out);
  // One text of a key's value (a list entry or a record field) converted to Shift-JIS.
  [[nodiscard]] bool ConvertText(std::string_view key, int line, const std::string& utf8,
                                 std::string& out);
  // One number of a key's value, checked against [min, max].
  [[nodiscard]] bool ConvertInt(std::string_view key, int line, const std::string& text,
                                int64_t min, int64_t max, int32_t& out);

  [[nodiscard]] bool Fail(int line, std::string_view key, const std::string& message);
  const ConfigKey& Key(std::string_view key) const;

  // "0", "no", "false" are false; "1", "yes", "true" are true; nothing else is a boolean.
  [[nodiscard]] static bool ParseBool(std::string_view text, bool& out);

 private:
  template <typename T, typename Convert>
  bool List(std::string_view key, std::vector<T>& out, Convert convert);

  const ConfigText& config_;
  std::span<const ConfigKey> keys_;
  ConfigError& error_;
};

}  // namespace kvr::tools
