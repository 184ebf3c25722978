#pragma once

// Compiles one infix expression of the assembler language into the postfix tokens of a compiled
// image. C precedence; assignment and the compound forms are right-associative.
//
//   a[i][j]      a(dim 0) i Subscript a(dim 1) j Subscript CombineIndex
//   r.left p.y   Rect members left/top/right/bottom, Point members x/y ("member" operands)
//   x++  x--  !x   Increment, Decrement, Not;  -x is x * -1
//   bind(p, a[2])  step(p, n)  stepback(p, n)  stepnext(p)  stepprev(p)   reference operators
//   ResultInt ResultStatus ResultFloat ResultString   result-register operands
//   local(int, 3)  global(string, 0)                  variables by type and index
//   int(Random(10, 0))  bool(...)  float(...)  string(...)
//                    the result of a statement placed before this one (see AllowValueStatements)
//   raw({op, kind, index, dim, int, bool, floatBits, "text"}, ...)   tokens as they are

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ScriptImage.h"
#include "tools/asm/AsmLexer.h"

namespace kvr::tools {

struct AsmVariable {
  int32_t kind = 0;  // operand kind: local 0..14 or global 15..29
  int32_t index = 0;
  int dimensions = 1;  // subscripts allowed
};

class ExpressionCompiler {
 public:
  using Resolver = std::function<std::optional<AsmVariable>(std::string_view name)>;

  ExpressionCompiler(const std::vector<AsmToken>& tokens, size_t& pos, Resolver resolver)
      : tokens_(tokens), pos_(pos), resolve_(std::move(resolver)) {}

  // Lets int(S), bool(S), float(S) and string(S) name the result register that statement S
  // leaves: place parses S at the cursor, puts it and a PushResults statement before the
  // statement being compiled, and returns false with *error set when S is bad. It is told the
  // register the expression reads (spt::kind::ResultInt...).
  using StatementPlacer = std::function<bool(int32_t registerKind, std::string* error)>;
  void AllowValueStatements(StatementPlacer place) { placeStatement_ = std::move(place); }

  // Parses one expression at the cursor and appends its tokens. On failure *error is set and the
  // cursor stands at the token at fault.
  [[nodiscard]] bool Compile(TokenList& out, std::string* error);

  // Type number of a type keyword ("int" 0 ... "point" 14).
  [[nodiscard]] static std::optional<int32_t> TypeByName(std::string_view name);
  // Words that an expression may call like a statement: int(...), bind(...), raw(...),
  // local(...) and the like.
  [[nodiscard]] static bool IsCallWord(std::string_view name);

 private:
  struct Value {
    bool element = false;  // names a variable element (can be assigned, subscripted...)
    bool subscripted = false;
    size_t operandToken = 0;  // position in out of the variable's first operand token
    int dimensions = 0;
  };

  bool Assignment(Value& v);
  bool Binary(int level, Value& v);
  bool Unary(Value& v);
  bool Postfix(Value& v);
  bool Primary(Value& v);
  bool UnknownName(const std::string& name);
  bool Variable(const AsmVariable& var, Value& v);
  bool Subscripts(Value& v);
  bool Member(Value& v);
  bool ReferenceCall(int32_t op, int operands, Value& v);
  bool RawTokens(Value& v);
  bool StatementValue(int32_t registerKind, Value& v);
  bool RawToken();
  bool Literal(Value& v);
  bool Int32Literal(int32_t* value);

  const AsmToken& Peek(size_t ahead = 0) const;
  bool IsPunct(std::string_view p, size_t ahead = 0) const;
  bool Accept(std::string_view p);
  bool Expect(std::string_view p);
  bool Fail(std::string message);
  void Emit(ImageToken t) { out_->push_back(std::move(t)); }
  void EmitOp(int32_t op);

  // Parentheses, prefix operators and right-hand sides nest the parser; deeper input fails.
  static constexpr int kMaxDepth = 256;
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(++depth) {}
    ~DepthGuard() { --depth_; }
    int& depth_;
  };

  const std::vector<AsmToken>& tokens_;
  size_t& pos_;
  int depth_ = 0;
  Resolver resolve_;
  StatementPlacer placeStatement_;
  TokenList* out_ = nullptr;
  std::string error_;
  std::string* errorOut_ = nullptr;
};

}  // namespace kvr::tools
