/*
 * Lets a test describe a script as records and get the bytes the loader reads. Var and Add fill an
 * Image, the small token helpers write its expressions in postfix order, and Body, Scramble or
 * Build produce the bytes by way of ToScriptImage. The conversions copy values without judging
 * them, so a test can also write an image that is deliberately wrong.
 */
#pragma once

// Script images and global data files for the interpreter's tests, fuzz seeds and benchmarks,
// built from the engine's own records (declarations, labels, statements, tokens) and written by
// the tool library's image writer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/Statement.h"
#include "engine/script/statements/CommandStatements.h"
#include "tools/ScriptImage.h"
#include "tools/ScriptImageFile.h"
#include "tools/ScriptImageWriter.h"

namespace testimage {

using spt::ValueType;
using Op = spt::OperatorCode;

// The defaults describe a plain single variable that is not a reference.
struct Declaration {
  std::string name;
  int32_t isReference = 0;
  int32_t count = 1;
  // Sets the first multiplier to 1 and the remaining ones to 0.
  std::array<int32_t, spt::kMaxDimensions> multipliers{1};
};

using Declarations = std::array<std::vector<Declaration>, spt::kValueTypeCount>;

struct Image {
  bool uninterruptible = false;
  bool unloadAfterCall = false;
  bool skipDebugger = false;
  // One list per value type, so indexes count within a type: the first int and the first rect are
  // both 0.
  Declarations locals;
  std::vector<int32_t> labels;
  std::vector<Statement> statements;

  // Declares a local and returns its index.
  int32_t Var(ValueType t, std::string name, int32_t count = 1, int32_t isReference = 0,
              std::array<int32_t, spt::kMaxDimensions> multipliers = {1}) {
    auto& list = locals[static_cast<int>(t)];
    list.push_back({std::move(name), isReference, count, multipliers});
    // The new entry is last in its type's list. In a fresh image two ints get 0 and 1, and a
    // string declared between them gets 0.
    return static_cast<int32_t>(list.size() - 1);
  }
  // The returned reference is good only until the next Add, which may move the whole vector.
  Statement& Add(int32_t opcode, TokenList expression = {}, std::vector<TokenList> args = {},
                 int32_t next = 0) {
    Statement s;
    s.opcode = opcode;
    s.expression = std::move(expression);
    s.arguments = std::move(args);
    s.next = next;
    s.line = static_cast<int32_t>(statements.size()) + 1;
    statements.push_back(std::move(s));
    return statements.back();
  }
};

// The kind carries both the scope and the type; the index is the one Var returned for that type.
inline ExpressionToken Local(ValueType t, int32_t index, int32_t dimension = 0) {
  ExpressionToken k;
  k.kind = spt::LocalKind(t);
  k.index = index;
  k.dimension = dimension;
  return k;
}
inline ExpressionToken Global(ValueType t, int32_t index, int32_t dimension = 0) {
  // Takes the index and dimension from Local and replaces only the kind.
  ExpressionToken k = Local(t, index, dimension);
  k.kind = spt::GlobalKind(t);
  return k;
}
// Turns a variable token into one for a member of it. The marker text tells the two apart, and the
// integer field, otherwise unused for a variable, carries the member number.
inline ExpressionToken Member(ExpressionToken k, int32_t member) {
  k.text = std::string(spt::kMemberText);
  k.intValue = member;
  return k;
}
inline ExpressionToken Int(int32_t v) {
  ExpressionToken k;
  k.kind = spt::kind::ImmediateInt;
  k.intValue = v;
  return k;
}
inline ExpressionToken Bool(bool v) {
  ExpressionToken k;
  k.kind = spt::kind::ImmediateBool;
  // The token stores a number, so the value is brought to exactly 1 or 0.
  k.boolValue = v ? 1 : 0;
  return k;
}
inline ExpressionToken Float(float v) {
  ExpressionToken k;
  k.kind = spt::kind::ImmediateFloat;
  k.floatValue = v;
  return k;
}
inline ExpressionToken Str(std::string v) {
  ExpressionToken k;
  k.kind = spt::kind::ImmediateString;
  k.text = std::move(v);
  return k;
}
// The caller passes the raw kind, and the token carries nothing else.
inline ExpressionToken Reg(int32_t kind) {
  ExpressionToken k;
  k.kind = kind;
  return k;
}
// Leaves the kind at its default, because a token with an operand kind counts as an operand
// whatever its operator field says.
inline ExpressionToken O(Op op) {
  ExpressionToken k;
  k.op = static_cast<int32_t>(op);
  return k;
}

// Conversions to the tool library's image records, which its writer serialises.
inline kvr::tools::DeclarationLists ToLists(const Declarations& lists) {
  kvr::tools::DeclarationLists out;
  for (size_t t = 0; t < lists.size(); ++t)
    for (const auto& d : lists[t]) {
      kvr::tools::ImageDeclaration decl;
      decl.name = d.name;
      decl.isReference = d.isReference;
      decl.count = d.count;
      decl.multipliers = d.multipliers;
      // Both sides use the same order of value types, so list t goes to list t.
      out[t].push_back(std::move(decl));
    }
  return out;
}

// The values are matched to the target's fields by position, so a change in that record's field
// order must be followed here.
inline kvr::tools::TokenList ToTokens(const TokenList& tokens) {
  kvr::tools::TokenList out;
  for (const auto& t : tokens)
    out.push_back(
        {t.op, t.kind, t.index, t.dimension, t.intValue, t.boolValue, t.floatValue, t.text});
  return out;
}

inline kvr::tools::ImageStatement ToStatement(const Statement& s) {
  kvr::tools::ImageStatement out;
  out.debugText = s.text;
  out.opcode = s.opcode;
  out.reserved = s.reserved;
  out.next = s.next;
  out.line = s.line;
  // The engine keeps the four numbers as bare words, so their order here decides which named field
  // each reaches.
  const auto& w = s.textLine.words;
  out.textLine.voiceCharacter = w[0];
  out.textLine.speakerCharacter = w[1];
  out.textLine.extra = w[2];
  out.textLine.voiceNumber = w[3];
  for (const auto& e : s.textLine.entries) {
    kvr::tools::TextLineEntry entry{e.words[0], e.words[1], {}};
    // The engine holds the entry's four text bytes as one word, lowest byte first: 0x64636261
    // gives 61 62 63 64.
    for (int b = 0; b < 4; ++b) entry.text[b] = static_cast<uint8_t>(e.words[2] >> (8 * b));
    out.textLine.entries.push_back(entry);
  }
  out.textLine.voiceName = s.textLine.text1;
  out.textLine.voiceArchive = s.textLine.text2;
  out.expression = ToTokens(s.expression);
  // Empty lists are passed on too, so argument positions stay as the test gave them.
  for (const auto& a : s.arguments) out.arguments.push_back(ToTokens(a));
  for (const auto& c : s.cases)
    out.cases.push_back({c.value, c.offset, c.isDefault ? spt::kCaseDefault : 0});
  return out;
}

// Copies everything, so the image can be damaged or reused afterwards without affecting the
// result.
inline kvr::tools::ScriptImage ToScriptImage(const Image& image) {
  kvr::tools::ScriptImage out;
  out.uninterruptible = image.uninterruptible;
  out.unloadAfterCall = image.unloadAfterCall;
  out.skipDebugger = image.skipDebugger;
  out.locals = ToLists(image.locals);
  out.labels = image.labels;
  for (const auto& s : image.statements) out.statements.push_back(ToStatement(s));
  return out;
}

// Header (row, kind) plus the scrambled body.
inline std::vector<uint8_t> Scramble(const std::vector<uint8_t>& body, int32_t row = 3,
                                     int32_t kind = 2) {
  return kvr::tools::ScriptImageFile::Scramble(body, {row, kind, false});
}

// The unscrambled form, for tests that patch or extend bytes at known positions before calling
// Scramble. The mode must match the one given to the loader.
inline std::vector<uint8_t> Body(const Image& image, bool debugMode = false) {
  return kvr::tools::ScriptImageWriter::ScriptBody(ToScriptImage(image), debugMode);
}

inline std::vector<uint8_t> Build(const Image& image, bool debugMode = false) {
  return Scramble(Body(image, debugMode));
}

// No header and no scramble: an ImageCursor can read these bytes directly.
inline std::vector<uint8_t> DeclarationBytes(const Declarations& lists) {
  return kvr::tools::ScriptImageWriter::DeclarationBytes(ToLists(lists));
}

// The debug mode is a number stored in the data here, not a choice of layout as in Body.
inline std::vector<uint8_t> BuildGlobalData(const Declarations& globals, int32_t debugMode = 0,
                                            const std::vector<std::string>& preload = {}) {
  kvr::tools::GlobalData data;
  data.debugMode = debugMode;
  data.globals = ToLists(globals);
  data.preloadScripts = preload;
  return kvr::tools::ScriptImageFile::Global(data);
}

}  // namespace testimage
