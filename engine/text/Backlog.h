#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/text/VoiceSetting.h"
#include "pmx47/graphics/FontOperator.h"

class ByteCursor;

// One line of the message history: every character record of the line (with its font, colours,
// flags, ruby, wait and text) and the line's voice.
struct BacklogEntry {
  std::vector<FontOperator> records;
  VoiceInfo voice;
};

// The message history, newest line first. Saved and loaded through a script's File value in
// this layout (integers int32 and floats 32-bit, little-endian; no header): the entry count,
// then per entry the voice name and archive (each a length and its bytes), the voice number,
// voice character, speaker and extra word, the record count, and per record its draw flag (1
// byte), text colour (red, green, blue, alpha), outline and glyph flags (1 byte each), ruby
// value, shadow flag (1 byte), shadow colour, shadow offset (x, y), text (length and bytes) and
// wait. A record's font is not stored. Script thread only.
class Backlog {
 public:
  // A character is one or two bytes.
  static constexpr int32_t kMaxTextBytes = 2;

  size_t Count() const { return entries.size(); }
  // The entry at that position from the front; null past the end.
  BacklogEntry* EntryAt(size_t index);
  // Puts a finished line at the front, then drops the oldest lines beyond `limit` (negative: no
  // limit).
  void Add(BacklogEntry entry, int32_t limit);
  void Clear() { entries.clear(); }

  // Appends the file image of the whole history.
  void Save(std::vector<uint8_t>& out) const;
  // Replaces the history with the one the bytes hold. False, with the history as it was and
  // `why` set, when the bytes are not a whole history (counts or lengths beyond the data, a
  // character longer than two bytes).
  [[nodiscard]] bool Load(ByteCursor& in, std::string* why = nullptr);

  std::deque<BacklogEntry> entries;
};
