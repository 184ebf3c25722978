#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Script;
class VariableTable;
struct ExpressionToken;
struct ImageStatement;
struct Statement;

// Builds a Script from the unscrambled body of a script image: ImageRecordReader reads the
// records (counts and lengths must fit the data), and this checks what evaluation and jumps
// index with: operand kinds, variable operands naming declared variables (globals in
// `globals`), dimensions, the shape of each expression, and every static jump target (next,
// case offsets, labels) landing on a statement or the end. What the engine does not need
// (bytes after the records, operator codes, member numbers, opcodes of no class) is left to the
// run.
class ScriptImageReader {
 public:
  ScriptImageReader(const VariableTable& globals, bool debugMode)
      : globals_(globals), debugMode_(debugMode) {}

  // False with Error() set when the body is damaged; the script is then left unloaded.
  [[nodiscard]] bool Read(std::span<const uint8_t> body, Script& script);
  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string message);
  bool TakeStatement(ImageStatement& from, Statement& st);
  bool TakeTokens(std::vector<ExpressionToken>& tokens) const;
  bool CheckToken(const ExpressionToken& t) const;
  bool CheckExpressionShape(const std::vector<ExpressionToken>& tokens) const;
  bool CheckTargets(const Script& script);

  const VariableTable& globals_;
  bool debugMode_;
  const Script* script_ = nullptr;
  std::string error_;
};
