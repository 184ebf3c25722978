#include "tools/ScriptImageWriter.h"

namespace kvr::tools {

void ScriptImageWriter::WriteDeclarationLists(ByteWriter& out, const DeclarationLists& lists) {
  for (const auto& list : lists) {
    out.I32(static_cast<int32_t>(list.size()));
    for (const ImageDeclaration& d : list) {
      out.LengthPrefixed(d.name);
      out.LengthPrefixed(d.place);
      out.I32(d.isReference);
      out.I32(d.count);
      out.I32(d.reserved);
      for (int32_t m : d.multipliers) out.I32(m);
    }
  }
}

void ScriptImageWriter::WriteToken(ByteWriter& out, const ImageToken& token) {
  out.I32(token.op);
  out.I32(token.kind);
  out.I32(token.index);
  out.I32(token.dimension);
  out.I32(static_cast<int32_t>(token.text.size()));
  out.I32(token.intValue);
  out.U8(token.boolValue);
  out.F32(token.floatValue);
  if (!token.text.empty()) {
    out.Bytes(token.text);
    out.U8(0);
  }
}

void ScriptImageWriter::WriteTextLine(ByteWriter& out, const TextLineData& line) {
  out.I32(line.voiceCharacter);
  out.I32(line.speakerCharacter);
  out.I32(line.extra);
  out.I32(line.voiceNumber);
  out.I32(static_cast<int32_t>(line.entries.size()));
  out.I32(static_cast<int32_t>(line.voiceName.size()));
  out.I32(static_cast<int32_t>(line.voiceArchive.size()));
  for (const TextLineEntry& e : line.entries) {
    out.I32(e.kind);
    out.I32(e.value);
    for (uint8_t b : e.text) out.U8(b);
  }
  for (const std::string* s : {&line.voiceName, &line.voiceArchive}) {
    if (s->empty()) continue;
    out.Bytes(*s);
    out.U8(0);
  }
}

void ScriptImageWriter::WriteStatement(ByteWriter& out, const ImageStatement& statement,
                                       bool debugMode) {
  if (debugMode) out.Padded(statement.debugText, spt::kDebugTextSize);
  out.I32(statement.opcode);
  for (int32_t r : statement.reserved) out.I32(r);
  out.I32(statement.next);
  out.I32(statement.line);
  out.I32(static_cast<int32_t>(statement.expression.size()));
  out.I32(static_cast<int32_t>(statement.arguments.size()));
  out.I32(static_cast<int32_t>(statement.cases.size()));
  if (statement.opcode == spt::kTextLineOpcode) WriteTextLine(out, statement.textLine);
  for (const ImageToken& t : statement.expression) WriteToken(out, t);
  for (const TokenList& argument : statement.arguments) {
    out.I32(static_cast<int32_t>(argument.size()));
    for (const ImageToken& t : argument) WriteToken(out, t);
  }
  for (const ImageCase& c : statement.cases) {
    out.I32(c.value);
    out.I32(c.offset);
    out.I32(c.isDefault);
  }
}

std::vector<uint8_t> ScriptImageWriter::ScriptBody(const ScriptImage& image, bool debugMode) {
  ByteWriter out;
  out.I32(static_cast<int32_t>(image.statements.size()));
  if (image.statements.empty()) return out.Take();
  out.I32(image.uninterruptible ? 1 : 0);
  out.I32(image.unloadAfterCall ? 1 : 0);
  out.I32(image.skipDebugger ? 1 : 0);
  WriteDeclarationLists(out, image.locals);
  out.I32(static_cast<int32_t>(image.labels.size()));
  for (int32_t label : image.labels) out.I32(label);
  for (const ImageStatement& s : image.statements) WriteStatement(out, s, debugMode);
  return out.Take();
}

std::vector<uint8_t> ScriptImageWriter::GlobalBody(const GlobalData& data) {
  ByteWriter out;
  out.I32(data.debugMode);
  WriteDeclarationLists(out, data.globals);
  for (const auto* names : {&data.characterNames, &data.preloadScripts}) {
    out.I32(static_cast<int32_t>(names->size()));
    for (const std::string& name : *names) out.Padded(name, spt::kGlobalNameSize);
  }
  return out.Take();
}

}  // namespace kvr::tools
