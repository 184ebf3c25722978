#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ImageCursor;
struct TextLineData;

// The text part of a message-text statement (opcode 1): four words, a list of 12-byte entries
// and two strings; the message-text display gives them their meaning (the voice of the line,
// and one entry per character or control of the line).
struct TextLineRecord {
  struct Entry {
    int32_t words[3] = {};  // kind, value, and up to four bytes of text (low byte first)

    int32_t Kind() const { return words[0]; }
    int32_t Value() const { return words[1]; }
    // The text bytes up to the first NUL (at most four).
    std::string Text() const;
  };
  std::array<int32_t, 4> words{};
  std::vector<Entry> entries;
  std::string text1;
  std::string text2;

  int32_t VoiceCharacter() const { return words[0]; }
  int32_t SpeakerCharacter() const { return words[1]; }
  int32_t Extra() const { return words[2]; }
  int32_t VoiceNumber() const { return words[3]; }
  const std::string& VoiceName() const { return text1; }
  const std::string& VoiceArchive() const { return text2; }
  // The characters of the Char entries, in order (Shift-JIS).
  std::string CharacterText() const;

  // The record as the image holds it, in this form (each text up to its first NUL).
  static TextLineRecord From(TextLineData&& line);
  // Reads the record at the cursor through the image reader, leaving the cursor behind it;
  // false (with `why` set) when a count or length does not fit the data.
  [[nodiscard]] bool Read(ImageCursor& c, std::string* why = nullptr);
};
