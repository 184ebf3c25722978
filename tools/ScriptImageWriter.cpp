/*
 * Flattens a script image into bytes, with a count or length written ahead of each part whose size
 * varies. ScriptBody drives the work: it writes the statement count, three flags, the locals and
 * the labels, then passes every statement to WriteStatement, which hands text lines and tokens on.
 * All helpers append to the caller's ByteWriter, so the order of the calls is the layout of the
 * file and cannot change without the reader changing too.
 */
#include "tools/ScriptImageWriter.h"

#include <cstring>

namespace kvr::tools {
namespace {

void LengthPrefixed(ByteWriter& out, const std::string& s) {
  out.Int32(static_cast<int32_t>(s.size()));
  out.Bytes(s);
}

// The bytes of s, then zeros up to size (s may fill the field without a terminator).
void Padded(ByteWriter& out, const std::string& s, size_t size) {
  // With a 32-byte field, a 5-byte text is followed by 27 zeros, while a 40-byte text loses its
  // last 8 bytes and gets none.
  const size_t n = s.size() < size ? s.size() : size;
  out.Bytes(std::string_view(s).substr(0, n));
  out.Zeros(size - n);
}

}  // namespace

void ScriptImageWriter::WriteDeclarationLists(ByteWriter& out, const DeclarationLists& lists) {
  for (const auto& list : lists) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (const ImageDeclaration& d : list) {
      LengthPrefixed(out, d.name);
      LengthPrefixed(out, d.place);
      out.Int32(d.isReference);
      out.Int32(d.count);
      out.Int32(d.reserved);
      for (int32_t m : d.multipliers) out.Int32(m);
    }
  }
}

void ScriptImageWriter::WriteToken(ByteWriter& out, const ImageToken& token) {
  out.Int32(token.op);
  out.Int32(token.kind);
  out.Int32(token.index);
  out.Int32(token.dimension);
  // The length leaves out the zero byte written after the text: "abc" gives 3 here and four bytes
  // further down.
  out.Int32(static_cast<int32_t>(token.text.size()));
  out.Int32(token.intValue);
  out.Byte(token.boolValue);
  uint32_t floatBits = 0;
  // Copies the bit pattern, where a cast would convert the number: 1.0f goes out as 0x3F800000.
  std::memcpy(&floatBits, &token.floatValue, sizeof floatBits);
  out.Int32(static_cast<int32_t>(floatBits));
  // A length of 0 means that nothing follows, not even the terminator.
  if (!token.text.empty()) {
    out.Bytes(token.text);
    out.Byte(0);
  }
}

void ScriptImageWriter::WriteTextLine(ByteWriter& out, const TextLineData& line) {
  out.Int32(line.voiceCharacter);
  out.Int32(line.speakerCharacter);
  out.Int32(line.extra);
  out.Int32(line.voiceNumber);
  out.Int32(static_cast<int32_t>(line.entries.size()));
  out.Int32(static_cast<int32_t>(line.voiceName.size()));
  out.Int32(static_cast<int32_t>(line.voiceArchive.size()));
  for (const TextLineEntry& e : line.entries) {
    out.Int32(e.kind);
    out.Int32(e.value);
    for (uint8_t b : e.text) out.Byte(b);
  }
  for (const std::string* s : {&line.voiceName, &line.voiceArchive}) {
    if (s->empty()) continue;
    out.Bytes(*s);
    out.Byte(0);
  }
}

void ScriptImageWriter::WriteStatement(ByteWriter& out, const ImageStatement& statement,
                                       bool debugMode) {
  // Nothing in the bytes tells whether this text is there, so reader and writer must agree on
  // debugMode.
  if (debugMode) Padded(out, statement.debugText, spt::kDebugTextSize);
  out.Int32(statement.opcode);
  for (int32_t r : statement.reserved) out.Int32(r);
  out.Int32(statement.next);
  out.Int32(statement.line);
  out.Int32(static_cast<int32_t>(statement.expression.size()));
  out.Int32(static_cast<int32_t>(statement.arguments.size()));
  out.Int32(static_cast<int32_t>(statement.cases.size()));
  // The text line sits between the counts and the expression; for other opcodes textLine is
  // ignored.
  if (statement.opcode == spt::kTextLineOpcode) WriteTextLine(out, statement.textLine);
  for (const ImageToken& t : statement.expression) WriteToken(out, t);
  for (const TokenList& argument : statement.arguments) {
    // An argument's token count stands directly before its tokens, unlike the expression's, which
    // is in the statement's head.
    out.Int32(static_cast<int32_t>(argument.size()));
    for (const ImageToken& t : argument) WriteToken(out, t);
  }
  for (const ImageCase& c : statement.cases) {
    out.Int32(c.value);
    out.Int32(c.offset);
    out.Int32(c.isDefault);
  }
}

std::vector<uint8_t> ScriptImageWriter::ScriptBody(const ScriptImage& image, bool debugMode) {
  ByteWriter out;
  out.Int32(static_cast<int32_t>(image.statements.size()));
  // An image without statements is the count 0 alone; its flags, locals and labels are not
  // written.
  if (image.statements.empty()) return out.Take();
  out.Int32(image.uninterruptible ? 1 : 0);
  out.Int32(image.unloadAfterCall ? 1 : 0);
  out.Int32(image.skipDebugger ? 1 : 0);
  WriteDeclarationLists(out, image.locals);
  out.Int32(static_cast<int32_t>(image.labels.size()));
  for (int32_t label : image.labels) out.Int32(label);
  for (const ImageStatement& s : image.statements) WriteStatement(out, s, debugMode);
  return out.Take();
}

std::vector<uint8_t> ScriptImageWriter::DeclarationBytes(const DeclarationLists& lists) {
  ByteWriter out;
  WriteDeclarationLists(out, lists);
  return out.Take();
}

}  // namespace kvr::tools
