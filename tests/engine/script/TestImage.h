#pragma once

// A small writer of script images and global data files for the interpreter's tests, fuzz
// seeds and benchmarks: builds the records the loader reads (declarations, labels, statements,
// tokens) and scrambles them with the data-file scrambler.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/Statement.h"
#include "pmx47/base/DataScrambler.h"
#include "tools/ByteWriter.h"

namespace testimage {

using spt::ValueType;
using Op = spt::OperatorCode;

struct Declaration {
  std::string name;
  int32_t isReference = 0;
  int32_t count = 1;
  std::array<int32_t, spt::kMaxDimensions> multipliers{1};
};

using Declarations = std::array<std::vector<Declaration>, spt::kValueTypeCount>;

struct Image {
  bool uninterruptible = false;
  bool unloadAfterCall = false;
  bool skipDebugger = false;
  Declarations locals;
  std::vector<int32_t> labels;
  std::vector<Statement> statements;

  // Declares a local and returns its index.
  int32_t Var(ValueType t, std::string name, int32_t count = 1, int32_t isReference = 0,
              std::array<int32_t, spt::kMaxDimensions> multipliers = {1}) {
    auto& list = locals[static_cast<int>(t)];
    list.push_back({std::move(name), isReference, count, multipliers});
    return static_cast<int32_t>(list.size() - 1);
  }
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

inline ExpressionToken Local(ValueType t, int32_t index, int32_t dimension = 0) {
  ExpressionToken k;
  k.kind = spt::LocalKind(t);
  k.index = index;
  k.dimension = dimension;
  return k;
}
inline ExpressionToken Global(ValueType t, int32_t index, int32_t dimension = 0) {
  ExpressionToken k = Local(t, index, dimension);
  k.kind = spt::GlobalKind(t);
  return k;
}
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
inline ExpressionToken Reg(int32_t kind) {
  ExpressionToken k;
  k.kind = kind;
  return k;
}
inline ExpressionToken O(Op op) {
  ExpressionToken k;
  k.op = static_cast<int32_t>(op);
  return k;
}

inline void WriteDeclarations(kvr::tools::ByteWriter& w, const Declarations& lists) {
  for (const auto& list : lists) {
    w.Int32(static_cast<int32_t>(list.size()));
    for (const auto& d : list) {
      w.Int32(static_cast<int32_t>(d.name.size()));
      w.Bytes(d.name);
      w.Int32(0);
      w.Int32(d.isReference);
      w.Int32(d.count);
      w.Int32(0);
      for (int32_t m : d.multipliers) w.Int32(m);
    }
  }
}

inline void WriteToken(kvr::tools::ByteWriter& w, const ExpressionToken& t) {
  w.Int32(t.op);
  w.Int32(t.kind);
  w.Int32(t.index);
  w.Int32(t.dimension);
  w.Int32(static_cast<int32_t>(t.text.size()));
  w.Int32(t.intValue);
  w.Byte(t.boolValue);
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof t.floatValue);
  std::memcpy(&bits, &t.floatValue, 4);
  w.Int32(static_cast<int32_t>(bits));
  if (!t.text.empty()) {
    w.Bytes(t.text);
    w.Byte(0);
  }
}

inline void WriteStatement(kvr::tools::ByteWriter& w, const Statement& s, bool debugMode) {
  if (debugMode) w.FixedString(s.text, spt::kDebugTextSize);
  w.Int32(s.opcode);
  for (int32_t r : s.reserved) w.Int32(r);
  w.Int32(s.next);
  w.Int32(s.line);
  w.Int32(static_cast<int32_t>(s.expression.size()));
  w.Int32(static_cast<int32_t>(s.arguments.size()));
  w.Int32(static_cast<int32_t>(s.cases.size()));
  if (s.opcode == spt::kTextLineOpcode) {
    for (int32_t x : s.textLine.words) w.Int32(x);
    w.Int32(static_cast<int32_t>(s.textLine.entries.size()));
    w.Int32(static_cast<int32_t>(s.textLine.text1.size()));
    w.Int32(static_cast<int32_t>(s.textLine.text2.size()));
    for (const auto& e : s.textLine.entries)
      for (int32_t x : e.words) w.Int32(x);
    if (!s.textLine.text1.empty()) w.Bytes(s.textLine.text1), w.Byte(0);
    if (!s.textLine.text2.empty()) w.Bytes(s.textLine.text2), w.Byte(0);
  }
  for (const auto& t : s.expression) WriteToken(w, t);
  for (const auto& arg : s.arguments) {
    w.Int32(static_cast<int32_t>(arg.size()));
    for (const auto& t : arg) WriteToken(w, t);
  }
  for (const auto& c : s.cases) {
    w.Int32(c.value);
    w.Int32(c.offset);
    w.Int32(c.isDefault ? spt::kCaseDefault : 0);
  }
}

// Header (row, kind) plus the scrambled body.
inline std::vector<uint8_t> Scramble(std::vector<uint8_t> body, int32_t row = 3, int32_t kind = 2) {
  std::vector<uint8_t> file = std::move(body);
  file.insert(file.begin(), spt::kHeaderSize, uint8_t{0});
  DataScrambler scrambler;
  (void)scrambler.ScrambleImage(file.data(), file.size(), row, kind);
  return file;
}

inline std::vector<uint8_t> Body(const Image& image, bool debugMode = false) {
  kvr::tools::ByteWriter w;
  w.Int32(static_cast<int32_t>(image.statements.size()));
  if (image.statements.empty()) return w.Take();
  w.Int32(image.uninterruptible);
  w.Int32(image.unloadAfterCall);
  w.Int32(image.skipDebugger);
  WriteDeclarations(w, image.locals);
  w.Int32(static_cast<int32_t>(image.labels.size()));
  for (int32_t l : image.labels) w.Int32(l);
  for (const auto& s : image.statements) WriteStatement(w, s, debugMode);
  return w.Take();
}

inline std::vector<uint8_t> Build(const Image& image, bool debugMode = false) {
  return Scramble(Body(image, debugMode));
}

inline std::vector<uint8_t> BuildGlobalData(const Declarations& globals, int32_t debugMode = 0,
                                            const std::vector<std::string>& preload = {}) {
  kvr::tools::ByteWriter w;
  w.Int32(debugMode);
  WriteDeclarations(w, globals);
  w.Int32(0);
  w.Int32(static_cast<int32_t>(preload.size()));
  for (const auto& p : preload) w.FixedString(p, spt::kGlobalNameSize);
  return Scramble(w.Take());
}

}  // namespace testimage
