/*
 * Turns "key = value" text into typed values in two stages. Parse checks the names against a key
 * table and stores raw text with line numbers; ConfigReader then converts single values on
 * request, using the same table for ranges and limits. Failures at either stage fill a ConfigError
 * and return false, and Format turns that into a message. Values are held as UTF-8 until
 * ConvertText makes them Shift-JIS. The key tables also produce the printed references.
 */
#include "tools/ConfigText.h"

#include <optional>

#include "platform/os/CodePage.h"
#include "pmx47/base/JoinPath.h"
#include "tools/NumberText.h"

namespace kvr::tools {
namespace {

// Dropping '\r' lets files with CRLF line ends parse like those with plain LF. Text that is all
// blanks comes back empty.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

const ConfigKey* FindKey(std::span<const ConfigKey> keys, std::string_view name) {
  for (const ConfigKey& key : keys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

std::string Range(const ConfigKey& key) {
  return std::to_string(key.min) + "-" + std::to_string(key.max);
}

}  // namespace

// An explicit form wins over the kind. Limits of zero drop their phrase: an int list from 0 to 7
// with maxCount 6 gives "up to 6 ints 0-7", and with maxCount 0 just "ints 0-7".
std::string ConfigKey::Form() const {
  if (!form.empty()) return std::string(form);
  const std::string count = maxCount == 0 ? "" : "up to " + std::to_string(maxCount) + " ";
  const std::string bytes =
      maxBytes == 0 ? "" : " of at most " + std::to_string(maxBytes) + " bytes";
  switch (kind) {
    case Kind::kInt:
      return "int " + Range(*this);
    case Kind::kBool:
      return "bool";
    case Kind::kText:
      return "text" + bytes;
    case Kind::kIntList:
      return count + "ints " + Range(*this);
    case Kind::kBoolList:
      return count + "bools";
    case Kind::kTextList:
      return count + "texts" + bytes;
    case Kind::kRecord:
      break;
  }
  return {};
}

std::string ConfigError::Format(std::string_view file) const {
  std::string out(file);
  if (line > 0) out += ":" + std::to_string(line);
  return out + ": " + message;
}

// Earlier contents are discarded first. After a failure the keys of the preceding lines are still
// stored, so use the values only when this returned true.
bool ConfigText::Parse(std::string_view text, std::span<const ConfigKey> keys, ConfigError& error) {
  values_.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    // On a last line without a newline end is npos, and substr then takes the whole rest.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The comment is cut before '=' is looked for, and there is no escape, so a value cannot
    // contain '#'.
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    // The first '=' splits the line and later ones belong to the value: "name = a=b" gives "a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = {lineNumber, "expected key = value"};
      return false;
    }
    const std::string_view name = Trim(line.substr(0, equals));
    const ConfigKey* key = FindKey(keys, name);
    if (key == nullptr) {
      error = {lineNumber, "unknown key '" + std::string(name) + "'"};
      return false;
    }
    // Indexing creates the list on first use, so a non-empty list means the key was seen before.
    // Whichever way this iteration ends, the list holds at least one value, which Find relies on
    // when it takes front().
    auto& values = values_[std::string(name)];
    if (!values.empty() && key->kind != ConfigKey::Kind::kRecord) {
      error = {lineNumber, std::string(name) + ": given again (first on line " +
                               std::to_string(values.front().line) + ")"};
      return false;
    }
    // "key =" is stored with empty text and counts as given: Has returns true, and a list read
    // from it becomes empty instead of keeping the caller's default.
    values.push_back({std::string(Trim(line.substr(equals + 1))), lineNumber});
  }
  return true;
}

const ConfigText::Value* ConfigText::Find(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second.front();
}

const std::vector<ConfigText::Value>& ConfigText::All(std::string_view key) const {
  // The shared empty list gives absent keys something that outlives the call to refer to.
  static const std::vector<Value> none;
  const auto it = values_.find(key);
  return it == values_.end() ? none : it->second;
}

std::vector<std::string> ConfigText::SplitList(std::string_view value) {
  std::vector<std::string> parts;
  // Blank text is an empty list, not one empty entry. Otherwise empty entries count: "a||b" gives
  // three parts and "a|" gives two.
  if (Trim(value).empty()) return parts;
  while (true) {
    const auto bar = value.find('|');
    parts.emplace_back(Trim(value.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    value = value.substr(bar + 1);
  }
  return parts;
}

std::string ConfigText::Reference(std::span<const ConfigKey> keys) {
  std::string out;
  for (const ConfigKey& key : keys) {
    out += std::string(key.name) + " = " + key.Form() + "\n    " + std::string(key.meaning) + "\n";
  }
  return out;
}

std::string ConfigText::MarkdownReference(std::span<const ConfigKey> keys) {
  // A '|' inside a cell would end it.
  const auto cell = [](std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '|') out += '\\';
      out += c;
    }
    return out;
  };
  std::string out = "| Key | Value | Meaning |\n|---|---|---|\n";
  for (const ConfigKey& key : keys) {
    out += "| `" + std::string(key.name) + "` | " + cell(key.Form()) + " | " + cell(key.meaning) +
           " |\n";
  }
  return out;
}

const ConfigKey& ConfigReader::Key(std::string_view key) const {
  // Readers only ask for keys of their own table.
  return *FindKey(keys_, key);
}

// The result is false in all cases, so callers can report an error and leave with one return
// statement.
bool ConfigReader::Fail(int line, std::string_view key, const std::string& message) {
  error_ = {line, std::string(key) + ": " + message};
  return false;
}

bool ConfigReader::ParseBool(std::string_view text, bool& out) {
  if (text == "1" || text == "yes" || text == "true") {
    out = true;
    return true;
  }
  if (text == "0" || text == "no" || text == "false") {
    out = false;
    return true;
  }
  return false;
}

bool ConfigReader::ConvertInt(std::string_view key, int line, const std::string& text, int64_t min,
                              int64_t max, int32_t& out) {
  switch (ParseIntInRange(text, min, max, out)) {
    case NumberCheck::kOk:
      return true;
    case NumberCheck::kNotANumber:
      return Fail(line, key, "not a number: '" + text + "'");
    case NumberCheck::kOutOfRange:
      break;
  }
  return Fail(line, key,
              text + " is out of range " + std::to_string(min) + "-" + std::to_string(max));
}

// The text is converted before the length check because maxBytes counts Shift-JIS bytes: a
// hiragana letter takes 3 bytes in UTF-8 but 2 in Shift-JIS, so 32 of them fit a limit of 64. out
// is assigned after the last check, so a failure leaves it as it was.
bool ConfigReader::ConvertText(std::string_view key, int line, const std::string& utf8,
                               std::string& out) {
  const ConfigKey& form = Key(key);
  std::optional<std::string> converted = os::Utf8ToCp932(utf8);
  if (!converted) return Fail(line, key, "'" + utf8 + "' has characters outside Shift-JIS");
  if (form.maxBytes != 0 && converted->size() > form.maxBytes) {
    return Fail(line, key,
                "'" + utf8 + "' takes " + std::to_string(converted->size()) +
                    " bytes in Shift-JIS; at most " + std::to_string(form.maxBytes) + " fit");
  }
  if (form.path && !StaysInside(*converted)) {
    return Fail(line, key, "'" + utf8 + "' leaves its folder (a drive, or '..' above it)");
  }
  out = std::move(*converted);
  return true;
}

bool ConfigReader::Int(std::string_view key, int32_t& out) {
  const ConfigText::Value* value = config_.Find(key);
  if (value == nullptr) return true;
  const ConfigKey& form = Key(key);
  return ConvertInt(key, value->line, value->text, form.min, form.max, out);
}

bool ConfigReader::Bool(std::string_view key, bool& out) {
  const ConfigText::Value* value = config_.Find(key);
  // An absent key succeeds without touching out; the short circuit also keeps ParseBool from
  // reading through a null value.
  if (value == nullptr || ParseBool(value->text, out)) return true;
  return Fail(value->line, key, "'" + value->text + "' is not 0/1, yes/no or true/false");
}

bool ConfigReader::Text(std::string_view key, std::string& out) {
  const ConfigText::Value* value = config_.Find(key);
  return value == nullptr || ConvertText(key, value->line, value->text, out);
}

// Shared by the list readers; convert turns one part into an entry and reports its own error. An
// absent key or too many entries leaves out untouched, but a part that fails to convert leaves out
// holding the entries before it.
template <typename T, typename Convert>
bool ConfigReader::List(std::string_view key, std::vector<T>& out, Convert convert) {
  const ConfigText::Value* value = config_.Find(key);
  if (value == nullptr) return true;
  const std::vector<std::string> parts = ConfigText::SplitList(value->text);
  const ConfigKey& form = Key(key);
  if (form.maxCount != 0 && parts.size() > form.maxCount) {
    return Fail(value->line, key,
                std::to_string(parts.size()) + " entries; at most " +
                    std::to_string(form.maxCount) + " are read");
  }
  out.clear();
  for (const std::string& part : parts) {
    T entry{};
    if (!convert(value->line, part, entry)) return false;
    out.push_back(entry);
  }
  return true;
}

bool ConfigReader::Ints(std::string_view key, std::vector<int32_t>& out) {
  // The key is looked up before its presence is known, so it must be in the table even when the
  // description omits it.
  const ConfigKey& form = Key(key);
  return List(key, out, [&](int line, const std::string& part, int32_t& entry) {
    return ConvertInt(key, line, part, form.min, form.max, entry);
  });
}

bool ConfigReader::Bools(std::string_view key, std::vector<bool>& out) {
  // std::vector<bool> has no element references: collect as bytes.
  std::vector<uint8_t> flags;
  const bool read = List(key, flags, [&](int line, const std::string& part, uint8_t& entry) {
    bool flag = false;
    if (!ParseBool(part, flag)) {
      return Fail(line, key, "'" + part + "' is not 0/1, yes/no or true/false");
    }
    entry = flag ? 1 : 0;
    return true;
  });
  // flags is empty both for an absent key and for a blank value. Has tells them apart: without it
  // an absent key would wipe the caller's default.
  if (read && Has(key)) out.assign(flags.begin(), flags.end());
  return read;
}

bool ConfigReader::Texts(std::string_view key, std::vector<std::string>& out) {
  return List(key, out, [&](int line, const std::string& part, std::string& entry) {
    return ConvertText(key, line, part, entry);
  });
}

// Empty fields count towards the total, so "a||c" passes for a count of 3, while a blank value has
// 0 fields. The fields are still raw UTF-8 text; pass them through ConvertText or ConvertInt to
// check them.
bool ConfigReader::Fields(std::string_view key, const ConfigText::Value& value, size_t count,
                          std::vector<std::string>& out) {
  std::vector<std::string> parts = ConfigText::SplitList(value.text);
  if (parts.size() != count) {
    return Fail(value.line, key,
                "has " + std::to_string(parts.size()) + " fields; a record has " +
                    std::to_string(count) + ": " + Key(key).Form());
  }
  out = std::move(parts);
  return true;
}

}  // namespace kvr::tools
