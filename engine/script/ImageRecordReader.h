#pragma once

// The one reader of the script image format: parses the unscrambled body of a ".spt" image or of
// "global.dat" into its records (ScriptImage.h) through the bounded ImageCursor. The bytes are
// untrusted: every count and length is checked against what is left before anything is
// allocated, and a damaged body gives an error naming the offset. The script loader builds its
// Script from what this reads; the disassembler prints it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/script/ImageCursor.h"
#include "engine/script/ScriptImage.h"

class ImageRecordReader {
 public:
  // kLoad reads what the engine needs and passes over the rest: bytes after the last record, the
  // byte after a text (written as NUL). kExact takes only images that writing the records back
  // reproduces byte for byte, and refuses the others.
  enum class Mode { kLoad, kExact };

  [[nodiscard]] static std::optional<ScriptImage> ScriptBody(std::span<const uint8_t> body,
                                                             bool debugMode, Mode mode,
                                                             std::string* error);
  // The same a statement at a time, for a reader that keeps only its own form of each: the head
  // (statement count, flags, declarations, labels; `image.statements` stays empty), then
  // `count` calls of NextStatement, then End.
  ImageRecordReader(std::span<const uint8_t> body, bool debugMode, Mode mode)
      : in_(body), debugMode_(debugMode), mode_(mode) {}
  [[nodiscard]] bool ReadHead(ScriptImage& image, int32_t& count, std::string* error);
  [[nodiscard]] bool NextStatement(ImageStatement& statement, std::string* error);
  [[nodiscard]] bool End(std::string* error) const;
  [[nodiscard]] static std::optional<GlobalDataRecord> GlobalBody(std::span<const uint8_t> body,
                                                                  Mode mode, std::string* error);
  // Reads the fifteen declaration lists; false (with the cursor failed) on a damaged list.
  [[nodiscard]] static bool ReadDeclarationLists(ImageCursor& in, DeclarationLists& lists);
  // Reads the text part of a message-text statement (four words, the entry count and the two
  // text lengths, the entries, then each text of a length above 0 with its NUL), leaving the
  // cursor behind it; false with `why` set when a count or length does not fit the data.
  [[nodiscard]] static bool ReadTextLine(ImageCursor& in, Mode mode, TextLineData& line,
                                         std::string* why);

 private:
  bool ReadToken(ImageToken& token);
  bool ReadTokens(TokenList& tokens);
  bool ReadStatement(ImageStatement& statement);
  bool ReadNameField(std::string& name);

  ImageCursor in_;
  bool debugMode_;
  Mode mode_;
  std::string detail_;  // what was wrong with the statement being read, when known
};
