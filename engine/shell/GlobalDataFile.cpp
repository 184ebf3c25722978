/*
 * Reads the global data image in one forward pass of a single cursor: header, debug flag,
 * declarations, then two name lists. Each part starts where the one before it stopped, so the
 * declaration reader has to leave the cursor exactly on the first list's count.
 */
#include "engine/shell/GlobalDataFile.h"

#include <cstring>

#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/DataScrambler.h"

namespace {

bool ReadNames(ByteCursor& in, std::vector<std::string>& names) {
  int32_t count = 0;
  // Dividing the bytes left, rather than multiplying the count, cannot overflow and bounds the
  // allocation below: with 519 bytes left a count of 1 passes and 2 is refused.
  if (!in.ReadI32(&count) || count < 0 ||
      static_cast<size_t>(count) > in.Remaining() / GlobalDataFile::kNameField) {
    return false;
  }
  names.assign(static_cast<size_t>(count), std::string());
  for (auto& name : names) {
    std::string_view field;
    if (!in.ReadView(GlobalDataFile::kNameField, &field)) return false;
    name.assign(field.substr(0, field.find('\0')));
  }
  return true;
}

}  // namespace

bool GlobalDataFile::Parse(std::span<uint8_t> image, const DeclarationReader& readDeclarations,
                           std::string& why) {
  static const DataScrambler scrambler;
  if (!scrambler.UnscrambleImage(image.data(), image.size())) {
    why = "bad scramble header";
    return false;
  }
  return ParsePlain(image, readDeclarations, why);
}

bool GlobalDataFile::ParsePlain(std::span<const uint8_t> image,
                                const DeclarationReader& readDeclarations, std::string& why) {
  *this = GlobalDataFile();
  ByteCursor in(image.data(), image.size());
  int32_t debug = 0;
  if (!in.Skip(DataScrambler::kHeaderSize) || !in.ReadI32(&debug)) {
    why = "file too short";
    return false;
  }
  debugMode = debug != 0;
  if (!readDeclarations(in)) {
    why = "damaged global declarations (from byte " + std::to_string(in.Position()) + ")";
    return false;
  }
  // Taken before both lists, so the message gives the start of the first even when the second is
  // damaged.
  const size_t namesAt = in.Position();
  if (!ReadNames(in, characterNames) || !ReadNames(in, preloadScripts)) {
    why = "damaged name lists (from byte " + std::to_string(namesAt) + ")";
    return false;
  }
  return true;
}
