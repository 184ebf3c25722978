#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ImageCursor;
class Script;
class VariableTable;
struct ExpressionToken;
struct Statement;

// Parses and checks the unscrambled body of a script image into a Script. Nothing in the image
// is trusted: counts and lengths must fit the data, tokens must carry known operator codes and
// operand kinds, variable operands must name declared variables (globals in `globals`),
// dimensions and member numbers must be in range, opcodes must name a command class, and every
// static jump target (next, case offsets, labels) must land on a statement or the end.
class ScriptImageReader {
 public:
  ScriptImageReader(const VariableTable& globals, bool debugMode)
      : globals_(globals), debugMode_(debugMode) {}

  // False with Error() set when the body is damaged; the script is then left unloaded.
  [[nodiscard]] bool Read(std::span<const uint8_t> body, Script& script);
  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string message);
  bool ReadStatement(ImageCursor& c, Statement& st);
  bool ReadTextLine(ImageCursor& c, Statement& st);
  bool ReadTokens(ImageCursor& c, int32_t count, std::vector<ExpressionToken>& out);
  bool ReadToken(ImageCursor& c, ExpressionToken& t);
  bool CheckToken(const ExpressionToken& t) const;
  bool CheckExpressionShape(const std::vector<ExpressionToken>& tokens) const;
  bool CheckTargets(const Script& script);

  const VariableTable& globals_;
  bool debugMode_;
  const Script* script_ = nullptr;
  std::string detail_;  // what was wrong with the statement being read, when known
  std::string error_;
};
