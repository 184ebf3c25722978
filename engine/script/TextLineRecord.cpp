/*
 * Turns the image reader's text line into the form that statements keep, with each entry's four
 * text bytes packed into one word, and unpacks them again. Read goes through From, and
 * CharacterText joins what Text gives for the character entries.
 */
#include "engine/script/TextLineRecord.h"

#include <cstring>

#include "engine/script/ImageRecordReader.h"

std::string TextLineRecord::Entry::Text() const {
  std::string text;
  const auto bytes = static_cast<uint32_t>(words[2]);
  // Low byte first: 0x0000A082 gives the bytes 0x82 and 0xA0 and stops at the third, which is
  // zero.
  for (int b = 0; b < 4; ++b) {
    const char c = static_cast<char>((bytes >> (8 * b)) & 0xFF);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::string TextLineRecord::CharacterText() const {
  // Entry kind of one character.
  constexpr int32_t kCharEntry = 7;
  std::string text;
  for (const Entry& e : entries) {
    if (e.Kind() == kCharEntry) text += e.Text();
  }
  return text;
}

TextLineRecord TextLineRecord::From(TextLineData&& line) {
  TextLineRecord r;
  r.words = {line.voiceCharacter, line.speakerCharacter, line.extra, line.voiceNumber};
  r.entries.resize(line.entries.size());
  for (size_t i = 0; i < line.entries.size(); ++i) {
    const TextLineEntry& e = line.entries[i];
    const uint32_t text = e.text[0] | (uint32_t{e.text[1]} << 8) | (uint32_t{e.text[2]} << 16) |
                          (uint32_t{e.text[3]} << 24);
    r.entries[i].words[0] = e.kind;
    r.entries[i].words[1] = e.value;
    r.entries[i].words[2] = static_cast<int32_t>(text);
  }
  r.text1 = std::move(line.voiceName);
  // Cuts at the first NUL: the letters ab followed by two NULs shrink from size 4 to 2.
  r.text1.resize(std::strlen(r.text1.c_str()));
  r.text2 = std::move(line.voiceArchive);
  r.text2.resize(std::strlen(r.text2.c_str()));
  return r;
}

bool TextLineRecord::Read(ImageCursor& c, std::string* why) {
  TextLineData line;
  // On failure this record keeps its old contents, as only the local one was filled.
  if (!ImageRecordReader::ReadTextLine(c, ImageRecordReader::Mode::kLoad, line, why)) return false;
  *this = From(std::move(line));
  return true;
}
