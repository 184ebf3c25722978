/*
 * Keeps the read flags of script lines in memory and converts them to and from a binary file. Load
 * reads the bytes at ActivePath and passes them to Parse, which fills the entries; IsRead and
 * MarkRead then work on those entries through FindLine, and Save writes the image Serialize
 * builds. Script names are stored in lower case, and lookups rely on that. Flag changes reach the
 * disk only through Save.
 */
#include "engine/text/SkipMap.h"

#include <algorithm>

#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/TextFile.h"

namespace {

// Names compare after ASCII lower-casing, bytewise; Shift-JIS trail bytes stay as they are.
std::string Lower(const std::string& name) {
  std::string out = name;
  bool trail = false;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (trail) {
      trail = false;
      continue;
    }
    // A lead byte of a two-byte character: the next byte is skipped even if it looks like a
    // letter. In 0x83 0x41 the second byte equals 'A', and changing it would turn the name into
    // another one.
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
      trail = true;
      continue;
    }
    if (byte >= 'A' && byte <= 'Z') c = static_cast<char>(byte - 'A' + 'a');
  }
  return out;
}

// Writes the lowest byte first, so 100 becomes 0x64 0 0 0. Shifting the unsigned copy keeps
// negative values well defined.
void PutInt(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(bits >> shift));
}

// An entry is three length words, the two names, then 8 bytes per line. With a 5-byte script name,
// an empty source name and two lines it takes 12 + 5 + 0 + 16 = 33 bytes.
bool ReadEntry(ByteCursor& in, SkipMapEntry& entry) {
  int32_t nameLength = 0, sourceLength = 0, pairCount = 0;
  if (!in.ReadI32(&nameLength) || !in.ReadI32(&sourceLength) || !in.ReadI32(&pairCount)) {
    return false;
  }
  // Negative values must go before the casts to size_t, which would make them huge. The pair count
  // is bounded before the resize below, so a damaged count cannot ask for more memory than the
  // data justifies: 40 bytes left allow at most 5 pairs.
  if (nameLength < 0 || sourceLength < 0 || pairCount < 0 ||
      static_cast<size_t>(pairCount) > in.Remaining() / 8) {
    return false;
  }
  std::string_view name, source;
  if (!in.ReadView(static_cast<size_t>(nameLength), &name) ||
      !in.ReadView(static_cast<size_t>(sourceLength), &source)) {
    return false;
  }
  // FindEntry lower-cases only the name it is asked for, so the stored name has to be lowered
  // here.
  entry.scriptName = Lower(std::string(name));
  entry.sourceName.assign(source);
  entry.lines.resize(static_cast<size_t>(pairCount));
  for (auto& line : entry.lines) {
    if (!in.ReadI32(&line.line) || !in.ReadI32(&line.read)) return false;
  }
  return true;
}

}  // namespace

int32_t SkipMapEntry::CountRead() const {
  return static_cast<int32_t>(
      std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.read != 0; }));
}

// Searches from the front, so with duplicate line numbers the first one is used.
std::optional<size_t> SkipMapEntry::FindLineIndex(int32_t line) const {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].line == line) return i;
  }
  return std::nullopt;
}

void SkipMapEntry::ClearRead() {
  for (auto& line : lines) line.read = 0;
}

SkipMap::SkipMap(const std::string& programFolder) : defaultPath_(Join(programFolder, kFileName)) {}

// "game" gives "game/skip.map", a folder already ending in a slash or backslash gets no second
// one, and an empty folder gives the bare file name.
std::string SkipMap::Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

bool SkipMap::Parse(std::span<const uint8_t> bytes, std::string* why) {
  entries.clear();
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  ByteCursor in(bytes.data(), bytes.size());
  int32_t version = 0, count = 0;
  if (!in.ReadI32(&version) || !in.ReadI32(&count)) {
    reason = "damaged: shorter than its 8-byte head";
    return false;
  }
  if (version != kVersion) {
    reason = "version " + std::to_string(version) + ", not " + std::to_string(kVersion);
    return false;
  }
  // Each entry takes at least its three length words.
  if (count < 0 || static_cast<size_t>(count) > in.Remaining() / 12) {
    reason = "damaged: the entry count " + std::to_string(count) + " does not fit the file";
    return false;
  }
  // Entries are read into a local vector and moved over only when all of them are good, so a
  // failure halfway leaves the map empty, not half filled.
  std::vector<SkipMapEntry> read(static_cast<size_t>(count));
  for (size_t i = 0; i < read.size(); ++i) {
    const size_t at = in.Position();
    if (!ReadEntry(in, read[i])) {
      reason = "damaged: entry " + std::to_string(i) + " at byte " + std::to_string(at) +
               " runs past the end of the file";
      return false;
    }
  }
  entries = std::move(read);
  return true;
}

bool SkipMap::Load(std::string* why) {
  std::string bytes;
  if (!ReadBinaryFile(ActivePath(), bytes, kMaxFileBytes)) {
    entries.clear();
    if (why != nullptr) *why = ReadFailureReason(ActivePath(), kMaxFileBytes);
    return false;
  }
  return Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), why);
}

std::string SkipMap::Serialize() const {
  std::string out;
  PutInt(out, kVersion);
  PutInt(out, static_cast<int32_t>(entries.size()));
  for (const auto& entry : entries) {
    PutInt(out, static_cast<int32_t>(entry.scriptName.size()));
    PutInt(out, static_cast<int32_t>(entry.sourceName.size()));
    PutInt(out, static_cast<int32_t>(entry.lines.size()));
    out += entry.scriptName;
    out += entry.sourceName;
    for (const auto& line : entry.lines) {
      PutInt(out, line.line);
      PutInt(out, line.read);
    }
  }
  return out;
}

// An empty map counts as success, so a map left empty by a failed Load does not replace the file
// on disk.
bool SkipMap::Save() const {
  if (entries.empty()) return true;
  return WriteFileAtomically(ActivePath(), Serialize());
}

// The pointer refers into the entries vector and is valid only until that vector changes, for
// example through Load.
SkipMapEntry* SkipMap::FindEntry(const std::string& scriptName) {
  const std::string wanted = Lower(scriptName);
  for (auto& entry : entries) {
    if (entry.scriptName == wanted) return &entry;
  }
  return nullptr;
}

SkipMapEntry::Line* SkipMap::FindLine(const std::string& scriptName, int32_t line) {
  SkipMapEntry* entry = FindEntry(scriptName);
  if (entry == nullptr) return nullptr;
  const auto index = entry->FindLineIndex(line);
  return index ? &entry->lines[*index] : nullptr;
}

// An unknown script or line counts as unread.
bool SkipMap::IsRead(const std::string& scriptName, int32_t line) {
  const SkipMapEntry::Line* found = FindLine(scriptName, line);
  return found != nullptr && found->read != 0;
}

// Lines the map does not list are ignored; none is added.
void SkipMap::MarkRead(const std::string& scriptName, int32_t line, bool read) {
  if (SkipMapEntry::Line* found = FindLine(scriptName, line)) found->read = read ? 1 : 0;
}

void SkipMap::ClearAll() {
  for (auto& entry : entries) entry.ClearRead();
}
