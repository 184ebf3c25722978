/*
 * Keeps the message history in memory and turns it into a byte image and back. Writer appends
 * fields to the caller's vector and Reader takes them from a cursor, refusing counts and lengths
 * that cannot fit. The image carries no tags or version, so SaveRecord and LoadRecord, and
 * likewise Backlog::Save and LoadEntry, must handle the same fields in the same order. Load fills
 * a separate deque and moves it into place only after the last entry has been read.
 */
#include "engine/text/Backlog.h"

#include <bit>
#include <cstring>

#include "pmx47/base/ByteCursor.h"

namespace {

// The smallest stored entry and record: every count is bounded by what the bytes can hold.
constexpr size_t kMinEntryBytes = 4 + 4 + 4 * 4 + 4;
// The sum is 56, a record whose text is empty (4 bytes of length only). It must not exceed what
// SaveRecord can write: too large a minimum would make Count refuse good data, while a smaller one
// only loosens the bound.
constexpr size_t kMinRecordBytes = 1 + 16 + 1 + 1 + 4 + 1 + 16 + 8 + 4 + 4;

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U8(bool value) { out_.push_back(value ? 1 : 0); }
  void I32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    // Lowest byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0. The unsigned
    // copy makes the shift of a negative value well defined, so -1 gives four bytes of 255.
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  }
  void F32(float value) { I32(std::bit_cast<int32_t>(value)); }
  void Text(const std::string& text) {
    I32(static_cast<int32_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void Color(const FloatColor& c) {
    F32(c.r);
    F32(c.g);
    F32(c.b);
    F32(c.a);
  }

 private:
  std::vector<uint8_t>& out_;
};

class Reader {
 public:
  explicit Reader(ByteCursor& in) : in_(in) {}
  bool Flag(bool& out) {
    uint8_t v = 0;
    if (!in_.ReadU8(&v)) return false;
    out = v != 0;
    return true;
  }
  bool I32(int32_t& out) { return in_.ReadI32(&out); }
  bool F32(float& out) {
    uint32_t bits = 0;
    if (!in_.ReadU32(&bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
  }
  // A length and that many bytes; the length at most `limit` (and what is left).
  bool Text(std::string& out, size_t limit) {
    int32_t length = 0;
    std::string_view bytes;
    // The sign is tested before the cast, since -1 as a size_t would be a huge length.
    if (!I32(length) || length < 0 || static_cast<size_t>(length) > limit ||
        !in_.ReadView(static_cast<size_t>(length), &bytes)) {
      return false;
    }
    out.assign(bytes);
    return true;
  }
  bool Color(FloatColor& c) { return F32(c.r) && F32(c.g) && F32(c.b) && F32(c.a); }
  // A count of items of at least `minBytes` each that the bytes left can hold.
  bool Count(int32_t& out, size_t minBytes) {
    // The bytes left are those after the count itself: with 100 left and a minimum of 28, a count
    // of 3 passes and 4 fails.
    return I32(out) && out >= 0 && static_cast<size_t>(out) <= in_.Remaining() / minBytes;
  }
  size_t Remaining() const { return in_.Remaining(); }

 private:
  ByteCursor& in_;
};

void SaveRecord(Writer& w, const FontOperator& r) {
  w.U8(r.alternate);
  w.Color(r.textColor);
  w.U8(r.outline);
  w.U8(r.gradient);
  w.I32(r.rubyBaseCount);
  w.U8(r.shadow);
  w.Color(r.edgeColor);
  w.F32(r.shadowOffset.x);
  w.F32(r.shadowOffset.y);
  w.Text(r.text);
  w.I32(static_cast<int32_t>(r.wait));
}

// Reading stops at the first field that fails and leaves the record partly filled, so the caller
// must discard it.
bool LoadRecord(Reader& in, FontOperator& r) {
  int32_t wait = 0;
  if (!in.Flag(r.alternate) || !in.Color(r.textColor) || !in.Flag(r.outline) ||
      !in.Flag(r.gradient) || !in.I32(r.rubyBaseCount) || !in.Flag(r.shadow) ||
      !in.Color(r.edgeColor) || !in.F32(r.shadowOffset.x) || !in.F32(r.shadowOffset.y) ||
      !in.Text(r.text, Backlog::kMaxTextBytes) || !in.I32(wait)) {
    return false;
  }
  r.wait = static_cast<uint32_t>(wait);
  return true;
}

bool LoadEntry(Reader& in, BacklogEntry& e) {
  VoiceInfo& v = e.voice;
  int32_t records = 0;
  // The two names have no length limit of their own, so what the data still holds serves as the
  // limit.
  if (!in.Text(v.voiceName, in.Remaining()) || !in.Text(v.voiceArchive, in.Remaining()) ||
      !in.I32(v.voiceNumber) || !in.I32(v.voiceCharacter) || !in.I32(v.speakerCharacter) ||
      !in.I32(v.extra) || !in.Count(records, kMinRecordBytes)) {
    return false;
  }
  for (int32_t i = 0; i < records; ++i) {
    if (!LoadRecord(in, e.records.emplace_back())) return false;
  }
  return true;
}

}  // namespace

BacklogEntry* Backlog::EntryAt(size_t index) {
  return index < entries.size() ? &entries[index] : nullptr;
}

// The new line counts towards the limit: with a limit of 2 and two lines held, the third goes in
// front and the oldest is dropped. A limit of 0 leaves the history empty, the new line included.
void Backlog::Add(BacklogEntry entry, int32_t limit) {
  entries.push_front(std::move(entry));
  if (limit < 0) return;
  while (entries.size() > static_cast<size_t>(limit)) entries.pop_back();
}

void Backlog::Save(std::vector<uint8_t>& out) const {
  Writer w(out);
  w.I32(static_cast<int32_t>(entries.size()));
  for (const BacklogEntry& e : entries) {
    w.Text(e.voice.voiceName);
    w.Text(e.voice.voiceArchive);
    w.I32(e.voice.voiceNumber);
    w.I32(e.voice.voiceCharacter);
    w.I32(e.voice.speakerCharacter);
    w.I32(e.voice.extra);
    w.I32(static_cast<int32_t>(e.records.size()));
    for (const FontOperator& r : e.records) SaveRecord(w, r);
  }
}

// A count of 0 is valid and empties the history. Bytes after the last entry are not looked at, and
// a failed load does not put the cursor back where it began.
bool Backlog::Load(ByteCursor& in, std::string* why) {
  Reader reader(in);
  int32_t count = 0;
  if (!reader.Count(count, kMinEntryBytes)) {
    if (why != nullptr) *why = "the entry count is beyond the data";
    return false;
  }
  // Entries are added as they are read: memory follows the data actually there.
  std::deque<BacklogEntry> loaded;
  for (int32_t i = 0; i < count; ++i) {
    if (!LoadEntry(reader, loaded.emplace_back())) {
      if (why != nullptr) *why = "entry " + std::to_string(i) + " is damaged or cut short";
      return false;
    }
  }
  entries = std::move(loaded);
  return true;
}
