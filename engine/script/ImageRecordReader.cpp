/*
 * Turns an unscrambled script or global-data body into records, front to back, with one
 * ImageCursor. ScriptBody runs the whole sequence: ReadHead, NextStatement once for each
 * statement, then End; a caller that streams statements must keep the same order, since nothing
 * seeks back. Each count is compared with the bytes left before a container is resized. The mode
 * decides whether bytes that the records cannot hold are passed over or refused. Failures travel
 * up as false, and the outer methods add the cursor offset to the message.
 */
#include "engine/script/ImageRecordReader.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string OffsetError(const ImageCursor& in, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "damaged %s near body offset %zu", what, in.Position());
  return text;
}

// Returns false so that a caller can set the message and leave in one statement; a null `error`
// drops the message.
bool Failed(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// A count of records of at least `size` bytes that the data left can hold.
bool CountFits(ImageCursor& in, int32_t count, size_t size) {
  // Dividing the bytes left avoids a product that could overflow: with 100 bytes left and records
  // of 24, a count of 4 passes and 5 fails. On a failed cursor Remaining is 0, so only a count of
  // 0 passes.
  if (count >= 0 && static_cast<size_t>(count) <= in.Remaining() / size) return true;
  in.Fail();
  return false;
}

// A text of `length` bytes and the NUL after it; a length of zero or less is no text.
bool ReadText(ImageCursor& in, ImageRecordReader::Mode mode, int32_t length, std::string& text) {
  // `text` is left as it was here, so a caller that reuses a record has to clear it first.
  if (length <= 0) return true;
  uint8_t end = 0;
  if (!in.ReadBytes(static_cast<size_t>(length), text) || !in.ReadU8(end)) return false;
  // The writer ends every text with one NUL; another byte would not come back.
  if (mode == ImageRecordReader::Mode::kExact && end != 0) in.Fail();
  // Ok is asked again because the exact-mode test above may have just failed the cursor.
  return in.Ok();
}

}  // namespace

bool ImageRecordReader::ReadDeclarationLists(ImageCursor& in, DeclarationLists& lists) {
  for (auto& list : lists) {
    int32_t n = 0;
    // The fixed size is the least a declaration can take, which bounds the resize below; the two
    // strings inside are checked again by their own lengths.
    if (!in.ReadCount(n, spt::kDeclarationFixedSize)) return false;
    list.resize(static_cast<size_t>(n));
    for (ImageDeclaration& d : list) {
      int32_t length = 0;
      if (!in.ReadCount(length, 1) || !in.ReadBytes(static_cast<size_t>(length), d.name) ||
          !in.ReadCount(length, 1) || !in.ReadBytes(static_cast<size_t>(length), d.place) ||
          !in.ReadI32(d.isReference) || !in.ReadI32(d.count) || !in.ReadI32(d.reserved)) {
        return false;
      }
      for (int32_t& m : d.multipliers)
        if (!in.ReadI32(m)) return false;
    }
  }
  return in.Ok();
}

bool ImageRecordReader::ReadToken(ImageToken& token) {
  int32_t length = 0;
  // The text length sits in the middle of the fixed part, while the text itself follows the whole
  // fixed part, so the length is held until the end.
  if (!in_.ReadI32(token.op) || !in_.ReadI32(token.kind) || !in_.ReadI32(token.index) ||
      !in_.ReadI32(token.dimension) || !in_.ReadI32(length) || !in_.ReadI32(token.intValue) ||
      !in_.ReadU8(token.boolValue) || !in_.ReadF32(token.floatValue)) {
    return false;
  }
  // A length below zero reads as no text, which is written back as length 0.
  if (mode_ == Mode::kExact && length < 0) in_.Fail();
  // Tokens are reused from one statement to the next, and ReadText does not touch the string when
  // the length is 0.
  token.text.clear();
  return ReadText(in_, mode_, length, token.text);
}

bool ImageRecordReader::ReadTokens(TokenList& tokens) {
  for (ImageToken& token : tokens)
    if (!ReadToken(token)) return false;
  return true;
}

bool ImageRecordReader::ReadTextLine(ImageCursor& in, Mode mode, TextLineData& t,
                                     std::string* why) {
  // The entry count and both string lengths come before the entries, so they are kept here until
  // the entries have been read.
  int32_t n = 0, l1 = 0, l2 = 0;
  if (!in.ReadI32(t.voiceCharacter) || !in.ReadI32(t.speakerCharacter) || !in.ReadI32(t.extra) ||
      !in.ReadI32(t.voiceNumber) || !in.ReadI32(n) || !in.ReadI32(l1) || !in.ReadI32(l2)) {
    return Failed(why, "text line cut short");
  }
  if (!CountFits(in, n, spt::kTextLineEntrySize))
    return Failed(why, "text line entry count beyond the data");
  t.entries.resize(static_cast<size_t>(n));
  for (TextLineEntry& e : t.entries) {
    if (!in.ReadI32(e.kind) || !in.ReadI32(e.value)) return Failed(why, "text line cut short");
    for (uint8_t& b : e.text)
      if (!in.ReadU8(b)) return Failed(why, "text line cut short");
  }
  // A length below zero reads as no text, which is written back as length 0.
  if (mode == Mode::kExact && (l1 < 0 || l2 < 0)) {
    in.Fail();
    return Failed(why, "text line string length below zero");
  }
  t.voiceName.clear();
  t.voiceArchive.clear();
  for (const auto& [length, text] : {std::pair{l1, &t.voiceName}, std::pair{l2, &t.voiceArchive}}) {
    // The test is >= because the closing NUL needs a byte too: a length of 10 needs 11 bytes left.
    // It also gives a long length its own message, apart from that of a bad ending.
    if (length > 0 && static_cast<size_t>(length) >= in.Remaining())
      return Failed(why, "text line string length beyond the data");
    if (!ReadText(in, mode, length, *text)) return Failed(why, "text line string not ended by NUL");
  }
  return true;
}

bool ImageRecordReader::ReadStatement(ImageStatement& s) {
  // The caller may pass the same record again and again, so each part is cleared, resized or
  // overwritten on the way through.
  s.debugText.clear();
  if (debugMode_) {
    if (!in_.ReadBytes(spt::kDebugTextSize, s.debugText)) return false;
    while (!s.debugText.empty() && s.debugText.back() == '\0') s.debugText.pop_back();
  }
  int32_t expressionCount = 0, argumentCount = 0, caseCount = 0;
  // The three counts stand together in the fixed part, but their lists follow later, in the order
  // expression, arguments, cases, after the text part that only a text-line opcode has.
  if (!in_.ReadI32(s.opcode)) return false;
  for (int32_t& r : s.reserved)
    if (!in_.ReadI32(r)) return false;
  if (!in_.ReadI32(s.next) || !in_.ReadI32(s.line) || !in_.ReadI32(expressionCount) ||
      !in_.ReadI32(argumentCount) || !in_.ReadI32(caseCount)) {
    return false;
  }
  if (s.opcode == spt::kTextLineOpcode) {
    if (!ReadTextLine(in_, mode_, s.textLine, &detail_)) return false;
  } else if (!s.textLine.entries.empty() || !s.textLine.voiceName.empty() ||
             !s.textLine.voiceArchive.empty() || s.textLine.voiceCharacter != -1) {
    s.textLine = TextLineData{};  // a record read before held a text line
  }
  if (!CountFits(in_, expressionCount, spt::kTokenFixedSize)) return false;
  s.expression.resize(static_cast<size_t>(expressionCount));
  if (!ReadTokens(s.expression)) return false;
  // An argument takes at least four bytes, its own token count, even when it has no tokens.
  if (!CountFits(in_, argumentCount, 4)) return false;
  s.arguments.resize(static_cast<size_t>(argumentCount));
  for (TokenList& argument : s.arguments) {
    int32_t n = 0;
    if (!in_.ReadCount(n, spt::kTokenFixedSize)) return false;
    argument.resize(static_cast<size_t>(n));
    if (!ReadTokens(argument)) return false;
  }
  if (!CountFits(in_, caseCount, spt::kCaseEntrySize)) return false;
  s.cases.resize(static_cast<size_t>(caseCount));
  for (ImageCase& c : s.cases) {
    if (!in_.ReadI32(c.value) || !in_.ReadI32(c.offset) || !in_.ReadI32(c.isDefault)) return false;
  }
  return true;
}

bool ImageRecordReader::ReadHead(ScriptImage& image, int32_t& count, std::string* error) {
  // The count comes first in the data, yet it is judged last, when the header before the
  // statements has been read. A negative count gets past the zero test and is refused by CountFits
  // at the end.
  if (!in_.ReadI32(count)) return Failed(error, "no statement count");
  // An empty script holds nothing more.
  if (count == 0) return true;
  int32_t flags[3] = {};
  for (int32_t& f : flags)
    if (!in_.ReadI32(f)) return Failed(error, OffsetError(in_, "header"));
  image.uninterruptible = flags[0] != 0;
  image.unloadAfterCall = flags[1] != 0;
  image.skipDebugger = flags[2] != 0;
  if (!ReadDeclarationLists(in_, image.locals))
    return Failed(error, OffsetError(in_, "declarations"));
  int32_t labelCount = 0;
  if (!in_.ReadCount(labelCount, 4)) return Failed(error, OffsetError(in_, "label table"));
  image.labels.resize(static_cast<size_t>(labelCount));
  for (int32_t& label : image.labels)
    if (!in_.ReadI32(label)) return Failed(error, OffsetError(in_, "label table"));
  // In debug mode a statement also carries its debug text, so fewer of them fit in the same bytes.
  // Once this check passes, the caller may allocate `count` statements.
  const size_t fixed =
      debugMode_ ? spt::kStatementFixedSize + spt::kDebugTextSize : spt::kStatementFixedSize;
  if (!CountFits(in_, count, fixed)) return Failed(error, OffsetError(in_, "statement count"));
  return true;
}

bool ImageRecordReader::NextStatement(ImageStatement& statement, std::string* error) {
  // Emptied first, so that the detail of an earlier statement never ends up in this one's message.
  detail_.clear();
  if (ReadStatement(statement)) return true;
  // The offset is taken after the failed read, so it tells where reading stopped and not where the
  // statement began.
  const std::string where = OffsetError(in_, "statement");
  return Failed(error, detail_.empty() ? where : where + ": " + detail_);
}

bool ImageRecordReader::End(std::string* error) const {
  if (mode_ == Mode::kExact && !in_.AtEnd())
    return Failed(error, OffsetError(in_, "end (bytes left over)"));
  return true;
}

std::optional<ScriptImage> ImageRecordReader::ScriptBody(std::span<const uint8_t> body,
                                                         bool debugMode, Mode mode,
                                                         std::string* error) {
  ImageRecordReader reader(body, debugMode, mode);
  ScriptImage image;
  int32_t count = 0;
  if (!reader.ReadHead(image, count, error)) return std::nullopt;
  // ReadHead has already held `count` against the data, so this allocation is bounded by the size
  // of the body.
  image.statements.resize(static_cast<size_t>(count));
  for (ImageStatement& s : image.statements)
    if (!reader.NextStatement(s, error)) return std::nullopt;
  if (!reader.End(error)) return std::nullopt;
  return image;
}

// A name in its fixed field, up to its first NUL. The writer fills the rest of the field with
// NULs and cuts a name that does not fit; other bytes there would not come back.
bool ImageRecordReader::ReadNameField(std::string& name) {
  if (!in_.ReadBytes(spt::kGlobalNameSize, name)) return false;
  // In exact mode "ab" followed only by NULs passes, while "ab", a NUL and then "x" is refused,
  // and so is a field with no NUL at all.
  const size_t end = name.find('\0');
  if (mode_ == Mode::kExact &&
      (end == std::string::npos || name.find_first_not_of('\0', end) != std::string::npos)) {
    in_.Fail();
    return false;
  }
  // Without a NUL `end` is npos, and the minimum then keeps the whole field; this happens in load
  // mode only.
  name.resize(std::min(end, name.size()));
  return true;
}

std::optional<GlobalDataRecord> ImageRecordReader::GlobalBody(std::span<const uint8_t> body,
                                                              Mode mode, std::string* error) {
  // The debug mode only affects statements, and this body has none, so false changes nothing here.
  ImageRecordReader reader(body, /*debugMode=*/false, mode);
  ImageCursor& in = reader.in_;
  GlobalDataRecord g;
  if (!in.ReadI32(g.debugMode) || !ReadDeclarationLists(in, g.globals)) {
    Failed(error, OffsetError(in, "declarations"));
    return std::nullopt;
  }
  // Both lists have the same form, a count and then names of fixed size, and the character names
  // come first in the data.
  for (auto* names : {&g.characterNames, &g.preloadScripts}) {
    int32_t n = 0;
    if (!in.ReadCount(n, spt::kGlobalNameSize)) {
      Failed(error, OffsetError(in, "name list"));
      return std::nullopt;
    }
    names->resize(static_cast<size_t>(n));
    for (std::string& name : *names) {
      if (!reader.ReadNameField(name)) {
        Failed(error, OffsetError(in, "name list"));
        return std::nullopt;
      }
    }
  }
  if (!reader.End(error)) return std::nullopt;
  return g;
}
