/*
 * Keeps a registry as one flat sorted map from a folded path (root name first, then each key) to
 * that key's values, and turns the map into line-based text and back. Lookups and edits fold the
 * caller's names the same way before they touch the map, while the spelling first written is kept
 * beside the data for output. New keys go in through EmplaceKey, which also adds the missing keys
 * above them, and DeleteKey refuses a key with sub-keys, so a stored key has its parents stored
 * too. Parse depends on line order: a "value" line belongs to the key that ParseLine read last.
 */
#include "platform/os/RegistryTree.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/os/CodePage.h"

namespace os {
namespace {

// The header line: the prefix and the version of the form.
constexpr std::string_view kHeaderPrefix = "kvr-registry ";
// Serialize writes this number and Parse reads no other: a higher one is reported as
// kNewerVersion, a lower one as kForeign.
constexpr uint32_t kVersion = 1;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Must stay in the order of the RegistryRoot enumerators: RootName indexes it by the enumerator's
// value, and RootByName casts the index back.
constexpr std::array<std::string_view, 5> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                        "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                        "HKEY_CURRENT_CONFIG"};

std::string Fold(std::string_view text) {
  return FoldSjisAscii(text);
}

// Splits at backslashes that are characters of their own (0x5C is also a valid trail byte).
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> elements;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // A double-byte character is copied as a pair, so 0x83 0x5C stays inside its element instead
    // of ending it. A lead byte that is the last byte has no partner and is taken as a single
    // byte.
    if (IsSjisLeadByte(byte) && i + 1 < path.size()) {
      current += path.substr(i, 2);
      ++i;
      continue;
    }
    if (byte == '\\') {
      // Empty elements are dropped here, so leading, doubled and trailing backslashes have no
      // effect: "\a\\b\" gives "a" and "b".
      if (!current.empty()) elements.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += static_cast<char>(byte);
  }
  if (!current.empty()) elements.push_back(std::move(current));
  return elements;
}

std::string_view RootName(RegistryRoot root) {
  return kRootNames[static_cast<size_t>(root)];
}

std::optional<RegistryRoot> RootByName(std::string_view name) {
  const std::string folded = Fold(name);
  for (size_t i = 0; i < kRootNames.size(); ++i) {
    if (Fold(kRootNames[i]) == folded) return static_cast<RegistryRoot>(i);
  }
  return std::nullopt;
}

// Escaped text always starts with ':' so that an empty name is still a field of its own.
void AppendEscaped(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += ':';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Space separates fields and '%' starts an escape, so both are written as hex, as are control
    // bytes (line ends among them) and everything from 0x7F up. "a b" becomes ":a%20b".
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses AppendEscaped: ":" alone gives an empty string, while a field without the colon or with
// a broken escape gives nothing.
std::optional<std::string> Unescape(std::string_view field) {
  if (field.empty() || field.front() != ':') return std::nullopt;
  std::string bytes;
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '%') {
      bytes += field[i];
      continue;
    }
    // Both digits must lie inside the field: ":%4" has size 3, so at i = 1 the test 3 >= 3 refuses
    // it, while ":%41" passes and yields the byte 0x41.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

// The views point into line and must not outlive its text. Runs of spaces count as one separator,
// so no empty field is returned.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

RegistryTree::KeyPath RegistryTree::FoldedPath(RegistryRoot root, std::string_view subKey) {
  KeyPath path{Fold(RootName(root))};
  for (std::string& element : SplitKeyPath(subKey)) path.push_back(Fold(element));
  return path;
}

// Null also for a root that is not listed yet, although KeyExists answers true for it; callers
// that accept roots handle that case themselves.
RegistryTree::Key* RegistryTree::FindKey(RegistryRoot root, std::string_view subKey) {
  const auto found = keys.find(FoldedPath(root, subKey));
  return found == keys.end() ? nullptr : &found->second;
}

const RegistryTree::Key* RegistryTree::FindKey(RegistryRoot root, std::string_view subKey) const {
  const auto found = keys.find(FoldedPath(root, subKey));
  return found == keys.end() ? nullptr : &found->second;
}

bool RegistryTree::HasSubKeys(const KeyPath& path) const {
  // Keys sort by their elements, so a key's sub-keys directly follow it.
  const auto next = keys.upper_bound(path);
  // The size test comes first because std::equal reads path.size() elements of the next key. After
  // {root, "a"}, a next key {root, "a", "b"} is a sub-key, while {root, "b"} is too short to be
  // one.
  if (next == keys.end() || next->first.size() <= path.size()) return false;
  return std::equal(path.begin(), path.end(), next->first.begin());
}

bool RegistryTree::KeyExists(RegistryRoot root, std::string_view subKey) const {
  // A path of one element is the bare root, which exists even when the map does not list it.
  return FoldedPath(root, subKey).size() == 1 || FindKey(root, subKey) != nullptr;
}

// Walks down from the root and adds one entry per prefix, so three names give entries of one, two
// and three elements. names must not be empty, or there would be no key to return.
RegistryTree::Key& RegistryTree::EmplaceKey(const std::vector<std::string>& names) {
  KeyPath path;
  Key* key = nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    path.push_back(Fold(names[i]));
    std::vector<std::string> shown(names.begin(), names.begin() + static_cast<ptrdiff_t>(i) + 1);
    // try_emplace leaves a key that is already there untouched, with its values and first
    // spelling; only new entries take the spelling of this call.
    key = &keys.try_emplace(path, Key{std::move(shown), {}}).first->second;
  }
  return *key;
}

bool RegistryTree::CreateKey(RegistryRoot root, std::string_view subKey) {
  std::vector<std::string> names = SplitKeyPath(subKey);
  if (names.empty()) return true;  // the root itself always exists
  names.insert(names.begin(), std::string(RootName(root)));
  EmplaceKey(names);
  return true;
}

bool RegistryTree::DeleteKey(RegistryRoot root, std::string_view subKey) {
  const KeyPath path = FoldedPath(root, subKey);
  // Removing a key that still has sub-keys would leave them without a parent in the map.
  if (path.size() == 1 || HasSubKeys(path)) return false;
  return keys.erase(path) == 1;
}

// The pointer leads into the tree: a later SetValue of the same name changes what it shows, and
// deleting the value or its key makes it dangle.
const RegistryValue* RegistryTree::FindValue(RegistryRoot root, std::string_view subKey,
                                             std::string_view name) const {
  const Key* key = FindKey(root, subKey);
  if (key == nullptr) return nullptr;
  const auto found = key->values.find(Fold(name));
  return found == key->values.end() ? nullptr : &found->second.value;
}

bool RegistryTree::SetValue(RegistryRoot root, std::string_view subKey, std::string_view name,
                            RegistryValue value) {
  Key* key = FindKey(root, subKey);
  // Only an unlisted root is added on demand; any other missing key makes the call fail, so
  // callers create it first.
  if (key == nullptr && SplitKeyPath(subKey).empty()) {
    key = &EmplaceKey({std::string(RootName(root))});  // a root holds values too
  }
  if (key == nullptr) return false;
  // An existing entry keeps its first spelling and only its value is replaced: setting "Size" and
  // then "SIZE" leaves one value, shown as "Size".
  auto [slot, inserted] = key->values.try_emplace(Fold(name), NamedValue{std::string(name), {}});
  slot->second.value = std::move(value);
  return true;
}

bool RegistryTree::DeleteValue(RegistryRoot root, std::string_view subKey, std::string_view name) {
  Key* key = FindKey(root, subKey);
  return key != nullptr && key->values.erase(Fold(name)) == 1;
}

// Map order puts a parent before its sub-keys and makes equal trees give equal text. A Dword named
// "n" with bytes 1, 0, 0, 0 becomes "value 4 :n :%01%00%00%00".
std::string RegistryTree::Serialize() const {
  std::string text(kHeaderPrefix);
  text += std::to_string(kVersion);
  text += '\n';
  for (const auto& [path, key] : keys) {
    text += "key";
    for (const std::string& name : key.names) {
      text += ' ';
      AppendEscaped(text, name);
    }
    text += '\n';
    for (const auto& [folded, named] : key.values) {
      text += "value ";
      text += std::to_string(static_cast<uint32_t>(named.value.type));
      text += ' ';
      AppendEscaped(text, named.name);
      text += ' ';
      AppendEscaped(text, std::string_view(reinterpret_cast<const char*>(named.value.data.data()),
                                           named.value.data.size()));
      text += '\n';
    }
  }
  return text;
}

// Reads one "key" or "value" line into the tree; false when the line cannot be read.
bool RegistryTree::ParseLine(std::string_view line, Key*& current) {
  const std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() >= 2 && fields[0] == "key") {
    // Cleared before the names are read: if one is unreadable, the value lines below are refused
    // instead of landing in the previous key.
    current = nullptr;
    std::vector<std::string> names;
    for (size_t i = 1; i < fields.size(); ++i) {
      std::optional<std::string> name = Unescape(fields[i]);
      if (!name || name->empty()) return false;
      names.push_back(std::move(*name));
    }
    const std::optional<RegistryRoot> root = RootByName(names[0]);
    if (!root) return false;
    // The root may be written in any ASCII case; the table's spelling is what the tree keeps.
    names[0] = RootName(*root);
    current = &EmplaceKey(names);
    return true;
  }
  if (fields.size() != 4 || fields[0] != "value" || current == nullptr) return false;
  uint32_t type = 0;
  const auto [next, error] =
      std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), type);
  std::optional<std::string> name = Unescape(fields[2]);
  std::optional<std::string> data = Unescape(fields[3]);
  // The number must fill its field, so "4x" is refused, as is one too large for 32 bits. Type
  // numbers without an enumerator are kept and written back unchanged.
  if (error != std::errc() || next != fields[1].data() + fields[1].size() || !name || !data) {
    return false;
  }
  RegistryValue value{static_cast<RegistryType>(type),
                      std::vector<uint8_t>(data->begin(), data->end())};
  // Folded before the next statement moves the name away.
  std::string folded = Fold(*name);
  // For a repeated name the later line wins, spelling included, unlike SetValue, which keeps the
  // first spelling.
  current->values.insert_or_assign(std::move(folded),
                                   NamedValue{std::move(*name), std::move(value)});
  return true;
}

namespace {

// The version that a header line of the stored form names, or nothing for another first line.
std::optional<uint32_t> HeaderVersion(std::string_view line) {
  if (!line.starts_with(kHeaderPrefix)) return std::nullopt;
  line.remove_prefix(kHeaderPrefix.size());
  uint32_t version = 0;
  const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), version);
  // Nothing may follow the number: "kvr-registry 1" gives 1, "kvr-registry 1 x" gives nothing.
  if (error != std::errc() || next != line.data() + line.size()) return std::nullopt;
  return version;
}

}  // namespace

RegistryTree RegistryTree::Parse(std::string_view text, ParseReport* report) {
  ParseReport ignored;
  ParseReport& out = report != nullptr ? *report : ignored;
  out = ParseReport();
  RegistryTree tree;
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  // Empty text, or a lone byte-order mark, counts as a whole store without keys, not as a foreign
  // one.
  if (text.empty()) return tree;
  Key* current = nullptr;
  size_t start = 0;
  for (size_t number = 1; start < text.size(); ++number) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Must happen before the header is read, since HeaderVersion would refuse a number followed by
    // a carriage return.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (number == 1) {
      const std::optional<uint32_t> version = HeaderVersion(line);
      if (version == kVersion) continue;
      const bool newer = version && *version > kVersion;
      out = {newer ? ParseReport::Kind::kNewerVersion : ParseReport::Kind::kForeign, 1,
             "first line \"" + std::string(line.substr(0, 40)) + "\""};
      return tree;
    }
    if (line.empty() || tree.ParseLine(line, current)) continue;
    // Only the first unreadable line is reported; reading goes on, and blank lines are counted so
    // that the number matches the text.
    if (out.kind == ParseReport::Kind::kWhole) {
      out = {ParseReport::Kind::kDamaged, number, "unreadable line"};
    }
  }
  return tree;
}

}  // namespace os
