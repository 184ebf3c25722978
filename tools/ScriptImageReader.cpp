/*
 * Parses unscrambled script and global data bodies back into image records. Fields are read
 * strictly in file order through one ByteReader, whose state carries a failure from the nested
 * readers up to ScriptBody or GlobalBody, where it becomes an error text with the offset reached.
 * Before a list is resized, its count is checked against the bytes left. A body must also end
 * exactly where its last record does. The caller has to know whether a script has statement texts,
 * as debugMode sets the layout.
 */
#include "tools/ScriptImageReader.h"

#include <cstdio>

namespace kvr::tools {
namespace {

// A count read from the data is accepted only when that many records of at least minSize bytes
// still fit, so a damaged count can never cause a huge allocation.
bool CountFits(ByteReader& in, int32_t count, size_t minSize) {
  // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 100 bytes
  // left and a minSize of 40, counts 0 to 2 pass and 3 fails.
  if (count < 0 || static_cast<size_t>(count) > in.Remaining() / minSize) {
    in.Fail();
    return false;
  }
  return true;
}

// The offset is where the reader stood when the failure was noticed, which may be a little past
// the damaged field.
std::string OffsetError(const ByteReader& in, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "damaged %s near body offset %zu", what, in.Offset());
  return text;
}

}  // namespace

bool ScriptImageReader::ReadDeclarationLists(ByteReader& in, DeclarationLists& lists) {
  for (auto& list : lists) {
    const int32_t n = in.I32();
    if (!CountFits(in, n, spt::kDeclarationFixedSize)) return false;
    list.resize(static_cast<size_t>(n));
    for (ImageDeclaration& d : list) {
      d.name = in.Bytes(in.I32());
      d.place = in.Bytes(in.I32());
      d.isReference = in.I32();
      d.count = in.I32();
      d.reserved = in.I32();
      for (int32_t& m : d.multipliers) m = in.I32();
      // Checked once per record, so a damaged list is left at its first bad declaration instead of
      // running through the rest of the count.
      if (!in.Ok()) return false;
    }
  }
  return in.Ok();
}

bool ScriptImageReader::ReadToken(ByteReader& in, ImageToken& token) {
  token.op = in.I32();
  token.kind = in.I32();
  token.index = in.I32();
  token.dimension = in.I32();
  // The length stands among the fixed fields, but its text follows after them, so it is held until
  // the 6 x 4 + 1 + 4 = 29 fixed bytes are read.
  const int32_t length = in.I32();
  token.intValue = in.I32();
  token.boolValue = in.U8();
  token.floatValue = in.F32();
  // Without a text there is no NUL either: a length of 5 takes 6 more bytes, a length of 0 none. A
  // negative length is treated like 0.
  if (length > 0) {
    token.text = in.Bytes(length);
    if (in.U8() != 0) in.Fail();  // the writer always ends a text with one NUL
  }
  return in.Ok();
}

// Fills the list at the size it already has, so the caller must check the count and resize first.
bool ScriptImageReader::ReadTokens(ByteReader& in, TokenList& tokens) {
  const int32_t n = static_cast<int32_t>(tokens.size());
  for (int32_t i = 0; i < n; ++i) {
    if (!ReadToken(in, tokens[static_cast<size_t>(i)])) return false;
  }
  return true;
}

bool ScriptImageReader::ReadStatement(ByteReader& in, ImageStatement& s, bool debugMode) {
  if (debugMode) {
    // The text fills a field of fixed size in front of the opcode; its padding NULs are trimmed
    // afterwards. Reading with the wrong debugMode would shift the fields that follow.
    s.debugText = in.Bytes(spt::kDebugTextSize);
    while (!s.debugText.empty() && s.debugText.back() == '\0') s.debugText.pop_back();
  }
  s.opcode = in.I32();
  for (int32_t& r : s.reserved) r = in.I32();
  s.next = in.I32();
  s.line = in.I32();
  // The three counts stand together here, but their lists come later, in the order expression,
  // arguments, cases.
  const int32_t expressionCount = in.I32();
  const int32_t argumentCount = in.I32();
  const int32_t caseCount = in.I32();
  if (!in.Ok()) return false;
  // Statements with this opcode carry an extra block between the fixed fields and the expression;
  // for others t keeps its defaults.
  if (s.opcode == spt::kTextLineOpcode) {
    TextLineData& t = s.textLine;
    t.voiceCharacter = in.I32();
    t.speakerCharacter = in.I32();
    t.extra = in.I32();
    t.voiceNumber = in.I32();
    const int32_t n = in.I32();
    // The lengths of the two voice strings come before the entries, the strings themselves after
    // them, so both lengths wait in locals.
    const int32_t l1 = in.I32();
    const int32_t l2 = in.I32();
    if (!CountFits(in, n, spt::kTextLineEntrySize)) return false;
    t.entries.resize(static_cast<size_t>(n));
    for (TextLineEntry& e : t.entries) {
      e.kind = in.I32();
      e.value = in.I32();
      for (uint8_t& b : e.text) b = in.U8();
    }
    for (auto [length, text] : {std::pair{l1, &t.voiceName}, std::pair{l2, &t.voiceArchive}}) {
      // A missing string has neither bytes nor a NUL in the file, so nothing may be read for it.
      if (length <= 0) continue;
      *text = in.Bytes(length);
      if (in.U8() != 0) in.Fail();
    }
  }
  if (!CountFits(in, expressionCount, spt::kTokenFixedSize)) return false;
  s.expression.resize(static_cast<size_t>(expressionCount));
  if (!ReadTokens(in, s.expression)) return false;
  // An argument takes at least the 4 bytes of its own token count, which is the whole of an empty
  // one.
  if (!CountFits(in, argumentCount, 4)) return false;
  s.arguments.resize(static_cast<size_t>(argumentCount));
  for (TokenList& argument : s.arguments) {
    const int32_t n = in.I32();
    if (!CountFits(in, n, spt::kTokenFixedSize)) return false;
    argument.resize(static_cast<size_t>(n));
    if (!ReadTokens(in, argument)) return false;
  }
  if (!CountFits(in, caseCount, spt::kCaseEntrySize)) return false;
  s.cases.resize(static_cast<size_t>(caseCount));
  for (ImageCase& c : s.cases) {
    c.value = in.I32();
    c.offset = in.I32();
    c.isDefault = in.I32();
  }
  return in.Ok();
}

std::optional<ScriptImage> ScriptImageReader::ScriptBody(const uint8_t* data, size_t size,
                                                         bool debugMode, std::string* error) {
  ByteReader in(data, size);
  ScriptImage image;
  const int32_t count = in.I32();
  // An empty script is just its four count bytes; no flags, declarations or labels follow, so
  // reading on would fail.
  if (in.Ok() && count == 0) {
    if (!in.AtEnd() && error) *error = "bytes after the end of an empty script";
    if (!in.AtEnd()) return std::nullopt;
    return image;
  }
  image.uninterruptible = in.I32() != 0;
  image.unloadAfterCall = in.I32() != 0;
  image.skipDebugger = in.I32() != 0;
  if (!in.Ok() || !ReadDeclarationLists(in, image.locals)) {
    if (error) *error = OffsetError(in, "declarations");
    return std::nullopt;
  }
  const int32_t labelCount = in.I32();
  if (!CountFits(in, labelCount, 4)) {
    if (error) *error = OffsetError(in, "label table");
    return std::nullopt;
  }
  image.labels.resize(static_cast<size_t>(labelCount));
  for (int32_t& label : image.labels) label = in.I32();
  // The statement count was read first in the body, but it can be checked only here, where the
  // statements begin and the bytes left are theirs. The smallest statement is larger when texts
  // are stored.
  const size_t fixed =
      debugMode ? spt::kStatementFixedSize + spt::kDebugTextSize : spt::kStatementFixedSize;
  if (!CountFits(in, count, fixed)) {
    if (error) *error = OffsetError(in, "statement count");
    return std::nullopt;
  }
  image.statements.resize(static_cast<size_t>(count));
  for (ImageStatement& s : image.statements) {
    if (!ReadStatement(in, s, debugMode)) {
      if (error) *error = OffsetError(in, "statement");
      return std::nullopt;
    }
  }
  // Leftover bytes mean that the records were misread even though each one fitted, as can happen
  // with the wrong debugMode.
  if (!in.AtEnd()) {
    if (error) *error = OffsetError(in, "end (bytes left over)");
    return std::nullopt;
  }
  return image;
}

std::optional<GlobalData> ScriptImageReader::GlobalBody(const uint8_t* data, size_t size,
                                                        std::string* error) {
  ByteReader in(data, size);
  GlobalData g;
  g.debugMode = in.I32();
  if (!in.Ok() || !ReadDeclarationLists(in, g.globals)) {
    if (error) *error = OffsetError(in, "declarations");
    return std::nullopt;
  }
  // Both lists have the same form, a count and then names in fields of one fixed size, and the
  // character names must be read first.
  for (auto* names : {&g.characterNames, &g.preloadScripts}) {
    const int32_t n = in.I32();
    if (!CountFits(in, n, spt::kGlobalNameSize)) {
      if (error) *error = OffsetError(in, "name list");
      return std::nullopt;
    }
    names->resize(static_cast<size_t>(n));
    for (std::string& name : *names) name = in.Field(spt::kGlobalNameSize);
  }
  if (!in.AtEnd()) {
    if (error) *error = OffsetError(in, "end (bytes left over)");
    return std::nullopt;
  }
  return g;
}

}  // namespace kvr::tools
