/*
 * Assembles script source text into a list of statements, or into global data, in one pass over
 * its tokens. Each line is dispatched as a directive, block end, label, declaration or statement,
 * which adds to the output as it is read. Values that an expression takes from other statements
 * are placed ahead of the statement using them. Jump targets are just noted on the way, since a
 * label may come later; a final step fills in the parameters and turns the targets into numbers.
 * The first error stops the run and discards the output.
 */
#include "tools/asm/ScriptAssembler.h"

#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"
#include "tools/asm/AsmLexer.h"
#include "tools/asm/ExpressionCompiler.h"
#include "tools/asm/OpcodeTable.h"
#include "tools/asm/StatementCheck.h"
#include "tools/asm/TextLineMarkup.h"

namespace kvr::tools {

std::string AsmError::Format() const {
  return file + ":" + std::to_string(line) + ": " + message;
}

std::string AsmError::FormatWarning() const {
  return file + ":" + std::to_string(line) + ": warning: " + message;
}

namespace {

constexpr int kMaxIncludeDepth = 16;

struct Symbol {
  AsmVariable variable;
  int32_t type = 0;
};

// A jump target written in the source: a label, or a raw relative displacement.
struct Target {
  std::string label;
  int32_t relative = 0;
  // Tells which of label and relative holds the target. The file and line are kept for errors that
  // show up only at the end of the run.
  bool isLabel = false;
  int file = 0;
  int line = 0;
};

enum class FixupField { Next, Case, LabelTable };

// A jump target waiting to be stored. It names its place by index, not by reference, because
// statements and cases live in vectors that still grow.
struct Fixup {
  FixupField field = FixupField::Next;
  size_t statement = 0;  // or the label-table entry
  size_t caseIndex = 0;
  Target target;
};

// An If block still owes its else label; an Else block has it defined already, so closing it
// defines the end label alone.
enum class BlockKind { If, Else, While };

struct Block {
  BlockKind kind = BlockKind::If;
  // Replaced by a fresh label at each else if, while endLabel stays the same for the whole chain.
  std::string elseLabel;
  std::string endLabel;
  std::string topLabel;
  int file = 0;
  int line = 0;
};

// A parameter by name, looked up in Finish so that .params may name locals declared further down.
struct ParamEntry {
  std::string name;
  int file = 0;
  int line = 0;
};

// Sets a flag for the lifetime of the object and restores it afterwards.
class ScopedFlag {
 public:
  // saved_ is read before the body overwrites the flag, and the destructor puts it back on each
  // return path, early failures included.
  ScopedFlag(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~ScopedFlag() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

// Holds the state of one run. The parsing methods return false once an error is set and their
// callers pass that up to Run, so nothing is read past the first error.
class Assembler {
 public:
  Assembler(const AsmOptions& options, AsmError* error) : options_(options), error_(error) {
    out_.debugMode = options.debugMode;
    // Global data assembled for debug mode turns the game's debug mode on.
    if (options.debugMode) out_.global.debugMode = 1;
  }

  std::optional<AsmOutput> Run(std::string_view source) {
    // The token list is still empty, so the insert position is 0.
    if (!LoadFile(options_.fileName, source, tokens_.end() - tokens_.begin())) return std::nullopt;
    while (Peek().kind != AsmTokenKind::End) {
      if (!Line()) return std::nullopt;
    }
    if (!Finish()) return std::nullopt;
    return std::move(out_);
  }

 private:
  // ---- Tokens --------------------------------------------------------------------------------

  bool LoadFile(const std::string& name, std::string_view source, ptrdiff_t at) {
    std::vector<AsmToken> tokens;
    std::string message;
    int line = 0;
    const int file = static_cast<int>(files_.size());
    // The name and the lines are stored before tokenizing, so that an error from the lexer can
    // already name this file.
    files_.push_back(name);
    sourceLines_.push_back(SplitLines(source));
    if (!AsmLexer::Tokenize(source, tokens, &message, &line)) {
      SetError(file, line, message);
      return false;
    }
    tokens.pop_back();  // the End token; the outermost one is added below
    for (AsmToken& t : tokens) t.file = file;
    // An include lands at the cursor: the tokens already read stay in front of it and the rest of
    // the including file follows it.
    tokens_.insert(tokens_.begin() + at, tokens.begin(), tokens.end());
    // True for the first file, whose own End token was popped above. Peek relies on having one at
    // the back of the list, even for an empty source.
    if (tokens_.empty() || tokens_.back().kind != AsmTokenKind::End) {
      AsmToken end;
      end.file = file;
      end.line = tokens_.empty() ? 1 : tokens_.back().line;
      tokens_.push_back(end);
    }
    return true;
  }

  // An empty text gives one empty line, and a text ending in a newline gives an empty last line. A
  // carriage return stays on its line and is trimmed in DefaultDebugText.
  static std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= s.size()) {
      const size_t end = s.find('\n', start);
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      lines.emplace_back(s.substr(start, stop - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // Looking past the end yields the End token, so lookahead needs no bounds checks.
  const AsmToken& Peek(size_t ahead = 0) const {
    const size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool IsPunct(std::string_view p, size_t ahead = 0) const {
    const AsmToken& t = Peek(ahead);
    return t.kind == AsmTokenKind::Punct && t.text == p;
  }
  bool IsWord(std::string_view w, size_t ahead = 0) const {
    const AsmToken& t = Peek(ahead);
    return t.kind == AsmTokenKind::Identifier && t.text == w;
  }
  bool Accept(std::string_view p) {
    if (!IsPunct(p)) return false;
    ++pos_;
    return true;
  }
  bool AcceptWord(std::string_view w) {
    if (!IsWord(w)) return false;
    ++pos_;
    return true;
  }
  bool Expect(std::string_view p) {
    if (Accept(p)) return true;
    return Fail("expected '" + std::string(p) + "'" + Found());
  }
  std::string Found() const {
    const AsmToken& t = Peek();
    if (t.kind == AsmTokenKind::Newline) return " at the end of the line";
    if (t.kind == AsmTokenKind::End) return " at the end of the file";
    if (t.kind == AsmTokenKind::String) return " before a string";
    return " before '" + t.text + "'";
  }
  void SkipNewlines() {
    while (Peek().kind == AsmTokenKind::Newline || IsPunct(";")) ++pos_;
  }
  // A closing brace ends a statement too, so a whole block can be written on one line. Nothing is
  // consumed here; the brace is left for CloseBlock.
  bool EndOfStatement() const {
    const AsmToken& t = Peek();
    return t.kind == AsmTokenKind::Newline || t.kind == AsmTokenKind::End || IsPunct(";") ||
           IsPunct("}");
  }
  bool ExpectEnd() {
    if (EndOfStatement()) return true;
    return Fail("unexpected text" + Found());
  }

  // Reports at the cursor, normally the token that does not fit; FailAt serves errors about a
  // place already passed.
  bool Fail(std::string message) {
    const AsmToken& t = Peek();
    SetError(t.file, t.line, std::move(message));
    return false;
  }
  bool FailAt(int file, int line, std::string message) {
    SetError(file, line, std::move(message));
    return false;
  }
  void Warn(int file, int line, std::string message) {
    out_.warnings.push_back({files_[static_cast<size_t>(file)], line, std::move(message)});
  }
  void SetError(int file, int line, std::string message) {
    // The caller may pass no error object; the failing methods still return false then.
    if (error_ == nullptr) return;
    error_->file = files_[static_cast<size_t>(file)];
    error_->line = line;
    error_->message = std::move(message);
  }

  bool Int32(int32_t* value) {
    const bool negative = Accept("-");
    if (!negative) Accept("+");
    const AsmToken& t = Peek();
    if (t.kind != AsmTokenKind::Integer) return Fail("expected an integer" + Found());
    // -2147483648 passes, being exactly 0x80000000 negated. The conversion below goes through
    // uint32_t, so a bit pattern such as 0xFFFFFFFF can be written without a sign and is stored as
    // -1.
    if (negative && t.intValue > 0x80000000LL) return Fail("integer out of range");
    *value = static_cast<int32_t>(static_cast<uint32_t>(negative ? -t.intValue : t.intValue));
    ++pos_;
    return true;
  }
  bool String(std::string* value) {
    if (Peek().kind != AsmTokenKind::String) return Fail("expected a string" + Found());
    *value = Peek().text;
    ++pos_;
    return true;
  }

  // ---- Lines ---------------------------------------------------------------------------------

  bool Line() {
    SkipNewlines();
    if (Peek().kind == AsmTokenKind::End) return true;
    if (IsPunct(".")) return Directive();
    if (IsPunct("}")) return CloseBlock();
    // A name before ':' is a label unless it is case or default. What follows the colon is left to
    // the next call, so "top: Call(...)" works on one line.
    if (Peek().kind == AsmTokenKind::Identifier && IsPunct(":", 1) && !IsCaseWord(Peek().text)) {
      if (!DefineLabel(Peek().text)) return false;
      pos_ += 2;
      return true;
    }
    return Statement();
  }

  static bool IsCaseWord(std::string_view w) { return w == "case" || w == "default"; }

  // The order of the tests decides which meaning wins. A declared variable hides a keyword or
  // statement of the same name, and the check for mistyped names comes last, before the line is
  // taken as an expression.
  bool Statement() {
    const AsmToken& t = Peek();
    if (t.kind != AsmTokenKind::Identifier) return ExpressionStatement();
    // Refers into tokens_, which stays unchanged while a statement is read; only LoadFile changes
    // the list.
    const std::string& w = t.text;
    if (IsDeclarationStart()) return Declaration();
    if (globalMode_) return Fail("statements are not allowed in global data");
    if (FindSymbol(w)) return ExpressionStatement();
    if (w == "if" || w == "unless") return IfStatement(w == "unless");
    if (w == "while") return WhileStatement();
    if (w == "break" || w == "continue") return LoopJump(w == "break");
    if (w == "goto") return GotoStatement();
    if (w == "return") return ReturnStatement();
    if (w == "switch") return SwitchStatement();
    if (w == "text") return TextStatement();
    if (w == "op" && Peek(1).kind == AsmTokenKind::Integer) return OpcodeStatement();
    if (w == "call" || w == "callat" || w == "switchscript" || w == "switchscriptatline") {
      return CallStatement(w);
    }
    if (StatementName()) return NamedStatement();
    if (LooksLikeAStatement()) return UnknownStatement();
    return ExpressionStatement();
  }

  // "Name(" or "Word.Name" at the start of a line, naming no variable and no statement: a
  // statement's name mistyped.
  bool LooksLikeAStatement() const {
    const std::string& w = Peek().text;
    if (IsPunct(".", 1)) return Peek(2).kind == AsmTokenKind::Identifier;
    // Call words, true and false can open an expression, so they are left to the expression
    // compiler.
    return IsPunct("(", 1) && !ExpressionCompiler::IsCallWord(w) && w != "true" && w != "false";
  }

  bool UnknownStatement() {
    std::string written = Peek().text;
    if (IsPunct(".", 1)) written += "." + Peek(2).text;
    std::string message = "unknown statement '" + written + "'";
    const std::string nearest = StatementCheck::NearestName(written);
    if (!nearest.empty()) message += "; did you mean '" + nearest + "'?";
    return Fail(message);
  }

  // Locals are searched first, so a local hides a global of the same name.
  const Symbol* FindSymbol(const std::string& name) const {
    auto it = locals_.find(name);
    if (it != locals_.end()) return &it->second;
    it = globals_.find(name);
    return it != globals_.end() ? &it->second : nullptr;
  }

  // The statement name at the cursor ("Call", "Sprite.Load"), or nullopt.
  std::optional<int32_t> StatementName(size_t* length = nullptr) const {
    if (Peek().kind != AsmTokenKind::Identifier) return std::nullopt;
    // The dotted form is tried first and takes three tokens: class, dot and name. If it names
    // nothing, the first word is tried alone. length is written only on success.
    if (IsPunct(".", 1) && Peek(2).kind == AsmTokenKind::Identifier) {
      const auto op = OpcodeTable::Find(Peek().text + "." + Peek(2).text);
      if (op && length) *length = 3;
      if (op) return op;
    }
    const auto op = OpcodeTable::Find(Peek().text);
    if (op && length) *length = 1;
    return op;
  }

  // ---- Statements ----------------------------------------------------------------------------

  size_t BeginStatement(int32_t opcode, const AsmToken& at) {
    // Has to come first: the parameter statement belongs at index 0, ahead of whichever statement
    // opens the script.
    EnsureParameterStatement();
    ImageStatement s;
    s.opcode = opcode;
    s.line = at.line - 1;
    if (out_.debugMode) s.debugText = DefaultDebugText(at.file, at.line);
    // Tested by opcode, not by keyword, so a text line written as op with its number gets its data
    // too.
    if (opcode == spt::kTextLineOpcode) s.textLine = TextLineData{};
    out_.script.statements.push_back(std::move(s));
    return out_.script.statements.size() - 1;
  }

  // The reference holds only until the next statement is appended, which may move the vector's
  // elements; callers therefore carry the index.
  ImageStatement& At(size_t index) { return out_.script.statements[index]; }

  // Gives the trimmed source line in CP932, cut to the size of the debug text. A line number
  // outside the file, or text that cannot be converted, gives an empty string.
  std::string DefaultDebugText(int file, int line) const {
    const auto& lines = sourceLines_[static_cast<size_t>(file)];
    if (line < 1 || static_cast<size_t>(line) > lines.size()) return {};
    std::string text = lines[static_cast<size_t>(line - 1)];
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const auto sjis = os::Utf8ToCp932(text);
    return TruncateSjis(sjis ? *sjis : std::string(), spt::kDebugTextSize);
  }

  // Cuts between characters. With a limit of 32, a two-byte character starting at offset 31 is
  // dropped whole and 31 bytes remain, so no half character ends the text.
  static std::string TruncateSjis(const std::string& s, size_t size) {
    size_t end = 0;
    while (end < s.size()) {
      const size_t n = CharLengthAt(s, end);
      if (end + n > size) break;
      end += n;
    }
    return s.substr(0, end);
  }

  // Places statement 0 once, and does nothing after that or under .noparams and .empty. Waiting
  // for the first statement, label or .params lets those two directives still come after
  // declarations.
  void EnsureParameterStatement() {
    if (parametersPlaced_ || noParameters_) return;
    parametersPlaced_ = true;
    ImageStatement s;
    s.opcode = spt::op::Parameters;
    out_.script.statements.push_back(std::move(s));
  }

  bool ExpressionStatement() {
    const AsmToken at = Peek();
    TokenList tokens;
    // Compiled before the statement is placed, since value statements inside it append statements
    // of their own, which must run first.
    if (!Expression(tokens)) return false;
    const size_t s = BeginStatement(spt::op::Expression, at);
    At(s).expression = std::move(tokens);
    return Modifiers(s);
  }

  bool Expression(TokenList& out) {
    std::string message;
    // The compiler moves pos_ itself, so parsing goes on right behind the expression. The lookup
    // knows declared variables only and returns nothing for other words, which leaves them to the
    // compiler.
    ExpressionCompiler compiler(tokens_, pos_, [this](std::string_view name) {
      const Symbol* sym = FindSymbol(std::string(name));
      return sym ? std::optional<AsmVariable>(sym->variable) : std::nullopt;
    });
    // Without this callback an expression cannot place statements. That has to be ruled out once
    // the statement owning the expression exists.
    if (valueStatements_) {
      compiler.AllowValueStatements([this](int32_t registerKind, std::string* error) {
        return ValueStatement(registerKind, error);
      });
    }
    if (!compiler.Compile(out, &message)) return Fail(message);
    return true;
  }

  bool Condition(TokenList& out) {
    if (!Expect("(") || !Expression(out)) return false;
    return Expect(")");
  }

  bool NamedStatement() {
    const AsmToken at = Peek();
    size_t length = 0;
    // Both callers' path here runs through Statement, which has found a name at this same cursor,
    // so the result is there to dereference.
    const int32_t opcode = *StatementName(&length);
    pos_ += length;
    return GenericStatement(opcode, at, Check::kArguments);
  }

  bool OpcodeStatement() {
    const AsmToken at = Peek();
    ++pos_;
    int32_t opcode = 0;
    if (!Int32(&opcode)) return false;
    return GenericStatement(opcode, at, Check::kNothing);
  }

  // A statement by name has its arguments checked against its list; one by number does not.
  enum class Check { kArguments, kNothing };

  bool GenericStatement(int32_t opcode, const AsmToken& at, Check check) {
    size_t s = 0;
    return GenericBody(opcode, at, check, &s) && Modifiers(s);
  }

  // The arguments are compiled before the statement is placed, so that the statements whose
  // values they use come first.
  bool GenericBody(int32_t opcode, const AsmToken& at, Check check, size_t* s) {
    std::vector<TokenList> args;
    if (IsPunct("(") && !Arguments(args)) return false;
    // Arguments given in an args(...) modifier are taken as they are.
    if (check == Check::kArguments && !IsWord("args")) {
      // kArguments comes only with an opcode that StatementName found in the lists, so there is an
      // entry to dereference; a number given to op may have none.
      const std::string mismatch = StatementCheck::Mismatch(*spt::FindStatement(opcode), args);
      if (!mismatch.empty()) return FailAt(at.file, at.line, mismatch);
      if (opcode == spt::op::Call && !args.empty()) WarnOfUnformattedName(args[0], at);
    }
    *s = BeginStatement(opcode, at);
    At(*s).arguments = std::move(args);
    return true;
  }

  // The statement inside int(...), bool(...), float(...) or string(...) in an expression: it is
  // placed before the statement being compiled and followed by PushResults; the expression
  // reads its result register.
  bool ValueStatement(int32_t registerKind, std::string* error) {
    // Values nest by recursion. For A(int(B(int(C())))) the order placed is C, PushResults, B,
    // PushResults, A, because each body compiles its arguments before it places itself.
    const AsmToken at = Peek();
    size_t s = 0;
    size_t length = 0;
    bool ok = false;
    if (IsWord("call") || IsWord("callat")) {
      ok = CallBody(at.text, &s);
    } else if (IsWord("op") && Peek(1).kind == AsmTokenKind::Integer) {
      ++pos_;
      int32_t opcode = 0;
      ok = Int32(&opcode) && GenericBody(opcode, at, Check::kNothing, &s);
    } else if (const auto opcode = StatementName(&length)) {
      pos_ += length;
      ok = GenericBody(*opcode, at, Check::kArguments, &s);
      if (ok) WarnOfAnotherRegister(*spt::FindStatement(*opcode), registerKind, at);
    } else {
      Fail("expected a statement" + Found());
    }
    // Placed straight after the statement, before another one can set the registers anew.
    if (ok) BeginStatement(spt::op::PushResults, at);
    // Handed back through the expression compiler, so that Expression can report the failure with
    // its own message.
    if (!ok && error_ != nullptr) *error = error_->message;
    return ok;
  }

  // int(S), bool(S), float(S) or string(S) of a statement that sets another register, or none:
  // the expression reads the register as an earlier statement left it.
  void WarnOfAnotherRegister(const spt::StatementInfo& statement, int32_t registerKind,
                             const AsmToken& at) {
    constexpr struct {
      int32_t kind;
      spt::StatementResult result;
      std::string_view wrapper;
    } kRegisters[] = {
        {spt::kind::ResultInt, spt::StatementResult::Int, "int"},
        {spt::kind::ResultStatus, spt::StatementResult::Status, "bool"},
        {spt::kind::ResultFloat, spt::StatementResult::Float, "float"},
        {spt::kind::ResultString, spt::StatementResult::String, "string"},
    };
    const spt::StatementResult result = statement.result;
    // With Any there is no single register to hold the wrapper against.
    if (result == spt::StatementResult::Any) return;
    std::string_view wrapper, wanted;
    // For int(S) where S sets the float register, the loop ends with wrapper "int" and wanted
    // "float", and the warning suggests float(S). A row that matches both kind and result means
    // the right register is read, so no warning is given.
    for (const auto& r : kRegisters) {
      if (r.kind == registerKind && r.result == result) return;
      if (r.kind == registerKind) wrapper = r.wrapper;
      if (r.result == result) wanted = r.wrapper;
    }
    const std::string name = OpcodeTable::Name(statement.opcode);
    const std::string read = std::string(wrapper) + "(" + name + "(...))";
    if (result == spt::StatementResult::None) {
      Warn(at.file, at.line,
           "'" + name + "' sets no result: " + read +
               " reads the register as an earlier statement left it");
      return;
    }
    Warn(at.file, at.line,
         "'" + name + "' sets " + std::string(spt::ResultName(result)) + ", not the register " +
             read + " reads (left as an earlier statement set it); read it as " +
             std::string(wanted) + "(" + name + "(...))");
  }

  // A call loads the script named by its name as the name stands: a '%' in it is not formatted.
  void WarnOfUnformattedName(const TokenList& name, const AsmToken& at) {
    // Only a name that is a single string literal can be judged here; a computed one is passed
    // over.
    if (name.size() != 1 || name[0].kind != spt::kind::ImmediateString) return;
    if (name[0].text.find('%') == std::string::npos) return;
    const std::string written = os::Cp932ToUtf8Lossy(name[0].text);
    Warn(at.file, at.line,
         "call does not format its script name: it loads \"" + written +
             "\", '%' and all; callat(0, \"" + written + "\", ...) formats the name");
  }

  // '(' [argument {',' argument}] ')': an argument left blank or written "empty" has no tokens.
  bool Arguments(std::vector<TokenList>& args) {
    if (!Expect("(")) return false;
    if (Accept(")")) return true;
    while (true) {
      TokenList arg;
      // Of the three, just the word empty is consumed; the comma or parenthesis stays for the
      // checks below. So (a,,b) gives three arguments with an empty one in the middle, and (a,)
      // gives two.
      if (AcceptWord("empty") || IsPunct(",") || IsPunct(")")) {
        // an empty argument
      } else if (!Expression(arg)) {
        return false;
      }
      args.push_back(std::move(arg));
      if (Accept(")")) return true;
      if (!Expect(",")) return false;
    }
  }

  bool Modifiers(size_t s) {
    // The statement is placed already: nothing may be put before it any more.
    const ScopedFlag noValues(valueStatements_, false);
    while (!EndOfStatement()) {
      if (Accept("->")) {
        // Fixups are stored in the order written, so a later target overrides an earlier one of
        // the same statement: goto a -> b ends up at b.
        if (!JumpTarget(FixupField::Next, s, 0)) return false;
      } else if (AcceptWord("expr")) {
        At(s).expression.clear();
        TokenList tokens;
        if (!Condition(tokens)) return false;
        At(s).expression = std::move(tokens);
      } else if (AcceptWord("args")) {
        // Appends to the arguments already given in parentheses. The reference into the statement
        // stays valid during parsing because value statements are off, so nothing is added to the
        // script meanwhile.
        if (!Arguments(At(s).arguments)) return false;
      } else if (AcceptWord("cases")) {
        if (!CaseTable(s)) return false;
      } else if (AcceptWord("reserved")) {
        auto& r = At(s).reserved;
        if (!Expect("(") || !Int32(&r[0]) || !Expect(",") || !Int32(&r[1]) || !Expect(",") ||
            !Int32(&r[2]) || !Expect(")")) {
          return false;
        }
      } else if (AcceptWord("debugtext")) {
        std::string text;
        if (!String(&text)) return false;
        // The limit counts bytes, and a text that fills the field exactly is accepted, with no
        // room kept for a terminator.
        if (text.size() > static_cast<size_t>(spt::kDebugTextSize)) {
          return Fail("a statement text holds at most 32 bytes");
        }
        At(s).debugText = text;
      } else if (AcceptWord("line")) {
        // Stored as given, so the number counts from 0, unlike the token's line that
        // BeginStatement lowers by one.
        if (!Int32(&At(s).line)) return false;
      } else {
        return Fail("unexpected text" + Found());
      }
    }
    return true;
  }

  // A label, or a number: a displacement for next fields and cases, an index in the label table.
  bool JumpTarget(FixupField field, size_t statement, size_t caseIndex) {
    // The target is recorded and not stored at once, as a label may be defined further down.
    // Numbers take the same route, which leaves Store as the one place that writes final targets.
    Fixup f;
    f.field = field;
    f.statement = statement;
    f.caseIndex = caseIndex;
    f.target.file = Peek().file;
    f.target.line = Peek().line;
    if (Peek().kind == AsmTokenKind::Identifier) {
      f.target.isLabel = true;
      f.target.label = Peek().text;
      ++pos_;
    } else if (!Int32(&f.target.relative)) {
      return false;
    }
    fixups_.push_back(std::move(f));
    return true;
  }

  // '{' entries '}' where an entry is [case] value ':' target [flag n] or default ':' target.
  bool CaseTable(size_t s) {
    if (!Expect("{")) return false;
    while (true) {
      while (Peek().kind == AsmTokenKind::Newline || IsPunct(",") || IsPunct(";")) ++pos_;
      if (Accept("}")) return true;
      ImageCase c;
      if (AcceptWord("default")) {
        c.isDefault = spt::kCaseDefault;
      } else {
        // The word is optional: "case 3: a" and "3: a" mean the same.
        AcceptWord("case");
        if (!Int32(&c.value)) return false;
      }
      if (!Expect(":")) return false;
      // Appended before its target is read, since the fixup needs the index of the case.
      At(s).cases.push_back(c);
      if (!JumpTarget(FixupField::Case, s, At(s).cases.size() - 1)) return false;
      // Replaces the value set above, for numbered cases and default alike.
      if (AcceptWord("flag") && !Int32(&At(s).cases.back().isDefault)) return false;
    }
  }

  bool SwitchStatement() {
    const AsmToken at = Peek();
    ++pos_;
    TokenList key;
    // Compiled ahead of the switch for the sake of value statements in it, then stored as the
    // first argument.
    if (!Condition(key)) return false;
    const size_t s = BeginStatement(spt::op::Switch, at);
    At(s).arguments.push_back(std::move(key));
    if (!CaseTable(s)) return false;
    return Modifiers(s);
  }

  bool GotoStatement() {
    const AsmToken at = Peek();
    ++pos_;
    const size_t s = BeginStatement(spt::op::Jump, at);
    if (!JumpTarget(FixupField::Next, s, 0)) return false;
    return Modifiers(s);
  }

  bool ReturnStatement() {
    const AsmToken at = Peek();
    ++pos_;
    std::vector<TokenList> args;
    // A bare return and "return -> a" carry no value and get no argument. A word from the modifier
    // list is read as a modifier here even if a variable has that name.
    if (!EndOfStatement() && !IsModifierWord()) {
      TokenList value;
      if (!Expression(value)) return false;
      args.push_back(std::move(value));
    }
    const size_t s = BeginStatement(spt::op::Return, at);
    At(s).arguments = std::move(args);
    return Modifiers(s);
  }

  bool IsModifierWord() const {
    for (std::string_view w : {"expr", "args", "cases", "reserved", "debugtext", "line"}) {
      if (IsWord(w)) return true;
    }
    return IsPunct("->");
  }

  // call(name, format values...)(arguments...) and the callat / switchscript forms, whose first
  // value is the start position or line. Between the name and the call arguments the binder
  // expects one argument per '%' of the name and one more that it skips; the values given are
  // padded with int 0 to that count.
  bool CallStatement(const std::string& word) {
    size_t s = 0;
    return CallBody(word, &s) && Modifiers(s);
  }

  bool CallBody(const std::string& word, size_t* placed) {
    const AsmToken at = Peek();
    ++pos_;
    const int32_t opcode = word == "call"           ? spt::op::Call
                           : word == "callat"       ? spt::op::CallAt
                           : word == "switchscript" ? spt::op::SwitchScript
                                                    : spt::op::SwitchScriptAtLine;
    const size_t nameIndex = opcode == spt::op::Call ? 0 : 1;
    std::vector<TokenList> head;
    if (!Arguments(head)) return false;
    // Guards the access to head[nameIndex] as well as the unsigned subtraction for formatValues,
    // which would wrap around if the name were absent.
    if (head.size() <= nameIndex) return Fail(word + " needs a script name");
    std::vector<TokenList> callArgs;
    if (IsPunct("(") && !Arguments(callArgs)) return false;
    const TokenList& name = head[nameIndex];
    const bool literal = name.size() == 1 && name[0].kind == spt::kind::ImmediateString;
    // The padding depends on the count of '%' in the name, which can be taken only from a literal.
    // Without that count the call arguments would have no known position.
    if (!literal && !callArgs.empty()) {
      return Fail(word + " with arguments needs the script name as a string literal");
    }
    if (literal && !StatementCheck::NamesAScriptFile(name[0].text)) {
      return Fail(word + " needs the script's file name with its \".spt\" ending, not \"" +
                  os::Cp932ToUtf8Lossy(name[0].text) + "\"");
    }
    size_t percents = 0;
    if (literal) {
      // Each '%' character counts, so "%%" adds two.
      for (char c : name[0].text) percents += c == '%' ? 1 : 0;
    }
    if (opcode == spt::op::Call) WarnOfUnformattedName(name, at);
    const size_t formatValues = head.size() - nameIndex - 1;
    if (formatValues > percents) return Fail("more format values than '%' in the script name");
    // Both argument lists are compiled by now, so the value statements in them stand before the
    // call.
    const size_t s = *placed = BeginStatement(opcode, at);
    auto& args = At(s).arguments;
    // name refers into head and must not be read after this move.
    args = std::move(head);
    // For callat(5, "ch%d.spt", 3)(x), name index 1 and one '%' give 1 + 1 + 1 + 1 = 4 leading
    // arguments. One zero therefore follows 5, the name and 3, and x lands at index 4. Without the
    // 3 there would be two zeros, and x would keep its index.
    ImageToken zero;
    zero.kind = spt::kind::ImmediateInt;
    while (args.size() < nameIndex + 1 + percents + 1) args.push_back(TokenList{zero});
    for (TokenList& a : callArgs) args.push_back(std::move(a));
    return true;
  }

  bool TextStatement() {
    const AsmToken at = Peek();
    ++pos_;
    // Can be placed before its fields are read, because they are plain numbers and strings and
    // bring in no value statements.
    const size_t s = BeginStatement(spt::kTextLineOpcode, at);
    TextLineData& line = At(s).textLine;
    // The '=' marks a field. A modifier word has none behind it and so ends the list, as does the
    // text itself.
    while (Peek().kind == AsmTokenKind::Identifier && IsPunct("=", 1)) {
      const std::string key = Peek().text;
      pos_ += 2;
      bool ok = false;
      if (key == "voice")
        ok = Int32(&line.voiceCharacter);
      else if (key == "speaker")
        ok = Int32(&line.speakerCharacter);
      else if (key == "extra")
        ok = Int32(&line.extra);
      else if (key == "number")
        ok = Int32(&line.voiceNumber);
      else if (key == "name")
        ok = String(&line.voiceName);
      else if (key == "archive")
        ok = String(&line.voiceArchive);
      else
        return Fail("unknown text field '" + key + "'");
      if (!ok) return false;
    }
    if (Peek().kind == AsmTokenKind::String) {
      std::string message;
      if (!TextLineMarkup::Parse(Peek().text, line.entries, &message)) return Fail(message);
      ++pos_;
    }
    return Modifiers(s);
  }

  // ---- Structured control flow ---------------------------------------------------------------

  std::string NewLabel() { return "\x01" + std::to_string(internalLabels_++); }

  bool IfStatement(bool unless) {
    const AsmToken at = Peek();
    ++pos_;
    TokenList condition;
    if (!Condition(condition)) return false;
    if (AcceptWord("goto")) {
      // An If statement jumps when its expression is false and otherwise goes on to the next
      // statement. "if (x) goto a" has to jump on true, so Not is appended behind the whole
      // condition; unless wants the jump on false and leaves the condition as it is.
      if (!unless) {
        ImageToken notToken;
        notToken.op = static_cast<int32_t>(spt::OperatorCode::Not);
        condition.push_back(notToken);
      }
      const size_t s = BeginStatement(spt::op::If, at);
      At(s).expression = std::move(condition);
      if (!JumpTarget(FixupField::Next, s, 0)) return false;
      return Modifiers(s);
    }
    if (unless) return Fail("unless needs goto");
    Block b;
    b.kind = BlockKind::If;
    // Neither label has a position yet; both are defined in CloseBlock, once the body's statements
    // are placed.
    b.elseLabel = NewLabel();
    b.endLabel = NewLabel();
    b.file = at.file;
    b.line = at.line;
    if (!EmitBranch(std::move(condition), b.elseLabel, at)) return false;
    // The brace has to follow on the same line, since a newline token is not skipped here.
    if (!Expect("{")) return false;
    blocks_.push_back(std::move(b));
    return true;
  }

  bool EmitBranch(TokenList condition, const std::string& falseLabel, const AsmToken& at) {
    // Control falls into the block when the condition holds and leaves for falseLabel when it does
    // not.
    const size_t s = BeginStatement(spt::op::If, at);
    At(s).expression = std::move(condition);
    AddLabelFixup(s, falseLabel, at);
    return true;
  }

  // The field stays at its default, Next, so this serves the jump of a statement and not that of a
  // case.
  void AddLabelFixup(size_t statement, const std::string& label, const AsmToken& at) {
    Fixup f;
    f.statement = statement;
    f.target.isLabel = true;
    f.target.label = label;
    f.target.file = at.file;
    f.target.line = at.line;
    fixups_.push_back(std::move(f));
  }

  void EmitJump(const std::string& label, const AsmToken& at) {
    const size_t s = BeginStatement(spt::op::Jump, at);
    AddLabelFixup(s, label, at);
  }

  bool WhileStatement() {
    const AsmToken at = Peek();
    ++pos_;
    Block b;
    b.kind = BlockKind::While;
    b.topLabel = NewLabel();
    b.endLabel = NewLabel();
    b.file = at.file;
    b.line = at.line;
    // Defined before the condition is compiled, so that the jump back also repeats the value
    // statements placed for the condition. With the label behind them, each pass would test the
    // values of the first.
    if (!DefineLabel(b.topLabel)) return false;
    TokenList condition;
    if (!Condition(condition)) return false;
    if (!EmitBranch(std::move(condition), b.endLabel, at) || !Expect("{")) return false;
    blocks_.push_back(std::move(b));
    return true;
  }

  bool LoopJump(bool isBreak) {
    const AsmToken at = Peek();
    ++pos_;
    // Searches from the innermost block outwards and passes over if and else blocks, so a break
    // inside an if leaves the while around it. The end label is not defined yet; the fixup waits
    // for it.
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
      if (it->kind != BlockKind::While) continue;
      EmitJump(isBreak ? it->endLabel : it->topLabel, at);
      return ExpectEnd();
    }
    return Fail(at.text + " outside a while loop");
  }

  // Example: if (a) {A} else if (b) {B} else {C}, with one statement per body, starting at index
  // 1. Placed are If a, A, Jump, If b, B, Jump, C, and the end label is 8. Both Ifs store 3,
  // leading to 4 and 7, and the Jumps at 3 and 6 store 5 and 2.
  bool CloseBlock() {
    const AsmToken at = Peek();
    ++pos_;
    if (blocks_.empty()) return FailAt(at.file, at.line, "'}' without an open block");
    Block& b = blocks_.back();
    if (b.kind == BlockKind::While) {
      // With the If at 1 and one body statement at 2, this jump is statement 3 and the end label
      // is 4: the If stores 3 and the jump -2.
      EmitJump(b.topLabel, at);
      // Comes after the jump; in the other order, leaving the loop would land on the jump back to
      // its top.
      if (!DefineLabel(b.endLabel)) return false;
      blocks_.pop_back();
      return ExpectEnd();
    }
    // An else counts only directly behind the brace. After a plain else the kind is Else, so the
    // same chain cannot take a second one.
    if (b.kind == BlockKind::If && AcceptWord("else")) {
      // Belongs to the branch just closed, so it must precede the else label, where the next
      // branch begins.
      EmitJump(b.endLabel, at);
      if (!DefineLabel(b.elseLabel)) return false;
      if (AcceptWord("if")) {
        // The chain stays in one block and gets a new else label. The old label was defined ahead
        // of this condition, so value statements in the condition run only when this branch is
        // reached.
        b.elseLabel = NewLabel();
        TokenList condition;
        if (!Condition(condition)) return false;
        const std::string elseLabel = b.elseLabel;
        if (!EmitBranch(std::move(condition), elseLabel, at)) return false;
      } else {
        b.kind = BlockKind::Else;
      }
      return Expect("{");
    }
    // With no else, the else label and the end label get the same index, and a false condition
    // simply skips the body.
    if (b.kind == BlockKind::If && !DefineLabel(b.elseLabel)) return false;
    if (!DefineLabel(b.endLabel)) return false;
    blocks_.pop_back();
    return ExpectEnd();
  }

  // A label stands for the index of the next statement to be placed. The parameter statement goes
  // in first, so a label ahead of all code gets 1, or 0 under .noparams. A label behind the last
  // statement equals the statement count.
  bool DefineLabel(const std::string& name) {
    if (globalMode_) return Fail("labels are not allowed in global data");
    EnsureParameterStatement();
    if (!labels_.emplace(name, static_cast<int32_t>(out_.script.statements.size())).second) {
      return Fail("label '" + name + "' defined twice");
    }
    return true;
  }

  // ---- Declarations --------------------------------------------------------------------------

  bool IsDeclarationStart() const {
    // Decides by lookahead and moves nothing. "int x" and "ref int x" are declarations; "int(...)"
    // is not, since a name or a string must follow the type.
    size_t i = 0;
    if ((IsWord("global") || IsWord("param")) && !IsPunct("(", 1)) ++i;
    if (IsWord("ref", i)) ++i;
    const AsmToken& t = Peek(i);
    const AsmTokenKind next = Peek(i + 1).kind;
    return t.kind == AsmTokenKind::Identifier && ExpressionCompiler::TypeByName(t.text) &&
           (next == AsmTokenKind::Identifier || next == AsmTokenKind::String);
  }

  bool Declaration() {
    // In global data a declaration is global with or without the word.
    const bool isGlobal = AcceptWord("global") || globalMode_;
    const bool isParam = AcceptWord("param");
    if (isParam && globalMode_) return Fail("parameters are not allowed in global data");
    const bool isRef = AcceptWord("ref");
    // IsDeclarationStart has seen a type name behind the optional words, so the lookup has a
    // value.
    const int32_t type = *ExpressionCompiler::TypeByName(Peek().text);
    ++pos_;
    do {
      if (!DeclareOne(type, isGlobal, isParam, isRef)) return false;
    } while (Accept(","));
    return ExpectEnd();
  }

  bool DeclareOne(int32_t type, bool isGlobal, bool isParam, bool isRef) {
    // A name written as a string is stored as it is but cannot be referred to by name.
    const AsmToken nameToken = Peek();
    const bool quoted = nameToken.kind == AsmTokenKind::String;
    if (nameToken.kind != AsmTokenKind::Identifier && !quoted) {
      return Fail("expected a variable name");
    }
    ++pos_;
    ImageDeclaration d;
    d.name = nameToken.text;
    d.isReference = isRef ? 1 : 0;
    std::vector<int32_t> dims;
    while (Accept("[")) {
      int32_t n = 0;
      if (!Int32(&n) || !Expect("]")) return false;
      if (n < 0) return Fail("an array dimension cannot be negative");
      if (dims.size() == static_cast<size_t>(spt::kMaxDimensions)) {
        return Fail("at most 32 dimensions");
      }
      dims.push_back(n);
    }
    // Multiplied in 64 bits, so that [65536][65536] is seen as too large; in 32 bits the product
    // would wrap to 0.
    int64_t count = 1;
    for (int32_t n : dims) count *= n;
    if (count > std::numeric_limits<int32_t>::max()) return Fail("array too large");
    d.count = static_cast<int32_t>(count);
    if (dims.empty()) {
      d.multipliers[0] = 1;
    } else {
      // Steps for row-major order, worked out from the last dimension: [2][3] gives multipliers 3
      // and 1 and a count of 6, so element [1][2] is number 1 * 3 + 2 = 5.
      int64_t m = 1;
      for (size_t i = dims.size(); i-- > 0;) {
        d.multipliers[i] = static_cast<int32_t>(m);
        m *= dims[i];
      }
    }
    // A plain variable counts as one dimension holding one element.
    int dimensions = dims.empty() ? 1 : static_cast<int>(dims.size());
    if (!DeclarationAttributes(d, &dimensions)) return false;
    if (quoted && isParam) return Fail("a parameter needs a name");
    return AddDeclaration(quoted ? std::string() : nameToken.text, nameToken, type, isGlobal,
                          isParam, std::move(d), dimensions);
  }

  // Attributes overwrite what was derived from the dimensions, such as count and the multipliers.
  // They may come in any order, and of two alike the later one holds.
  bool DeclarationAttributes(ImageDeclaration& d, int* dimensions) {
    while (true) {
      if (AcceptWord("place")) {
        if (!String(&d.place)) return false;
      } else if (AcceptWord("reserved")) {
        if (!Int32(&d.reserved)) return false;
      } else if (AcceptWord("refflag")) {
        if (!Int32(&d.isReference)) return false;
      } else if (AcceptWord("count")) {
        if (!Int32(&d.count)) return false;
      } else if (AcceptWord("mult")) {
        d.multipliers = {};
        if (!Expect("(")) return false;
        size_t i = 0;
        do {
          if (i == d.multipliers.size()) return Fail("at most 32 multipliers");
          if (!Int32(&d.multipliers[i++])) return false;
        } while (Accept(","));
        if (!Expect(")")) return false;
        *dimensions = 1;
        // The number of dimensions is the place of the last multiplier that is not 0, and at least
        // 1: mult(6, 3, 0) gives 2.
        for (size_t k = 0; k < d.multipliers.size(); ++k) {
          if (d.multipliers[k] != 0) *dimensions = static_cast<int>(k) + 1;
        }
      } else {
        return true;
      }
    }
  }

  bool AddDeclaration(const std::string& name, const AsmToken& nameToken, int32_t type,
                      bool isGlobal, bool isParam, ImageDeclaration d, int dimensions) {
    auto& table = isGlobal ? globals_ : locals_;
    auto& lists = isGlobal ? out_.global.globals : out_.script.locals;
    auto& list = lists[static_cast<size_t>(type)];
    Symbol sym;
    sym.type = type;
    // The kind encodes scope and type together, and the index is the position in the list for that
    // pair. It is taken before the append below, so the first variable of a type gets 0.
    sym.variable.kind = (isGlobal ? spt::kind::GlobalFirst : spt::kind::LocalFirst) + type;
    sym.variable.index = static_cast<int32_t>(list.size());
    sym.variable.dimensions = dimensions;
    // A quoted name arrives empty and skips the table, so it can never count as a duplicate. The
    // check comes before the list changes, which keeps table and list in step.
    if (!name.empty() && !table.emplace(name, sym).second) {
      return FailAt(nameToken.file, nameToken.line, "'" + name + "' is declared twice");
    }
    list.push_back(std::move(d));
    // A parameter is an ordinary local that is also noted here; the order of these notes is the
    // order in the parameter statement.
    if (isParam) parameters_.push_back({name, nameToken.file, nameToken.line});
    return true;
  }

  // ---- Directives ----------------------------------------------------------------------------

  bool Directive() {
    ++pos_;
    // A copy, because .include inserts into tokens_ and would leave a reference dangling.
    const AsmToken at = Peek();
    if (at.kind != AsmTokenKind::Identifier) return Fail("expected a directive name");
    ++pos_;
    const std::string& d = at.text;
    if (d == "include") return Include();
    if (d == "debugmode") return DebugMode();
    if (d == "globaldata") return GlobalMode();
    if (d == "characters" || d == "preload") return NameList(d == "characters");
    // The directives tested above may be used in global data; those below describe a script.
    if (globalMode_) return Fail("." + d + " is not allowed in global data");
    if (d == "flags") return Flags();
    if (d == "labels") return LabelTable();
    if (d == "params") return ParamsDirective();
    if (d == "noparams" || d == "empty") {
      // Once a statement exists, the parameter statement that these directives suppress may
      // already be in place.
      if (!out_.script.statements.empty()) return Fail("." + d + " must come before any code");
      noParameters_ = true;
      // Keeps .empty in force if .noparams follows it.
      empty_ = empty_ || d == "empty";
      return ExpectEnd();
    }
    return FailAt(at.file, at.line, "unknown directive ." + d);
  }

  bool Include() {
    const AsmToken at = Peek();
    std::string name;
    if (!String(&name) || !ExpectEnd()) return false;
    if (++includeDepth_ > kMaxIncludeDepth) return Fail("includes nested too deeply");
    // The name is converted from CP932 to UTF-8 for readFile; one that does not convert is passed
    // on unchanged.
    const auto utf8 = os::Cp932ToUtf8(name);
    const std::string fileName = utf8 ? *utf8 : name;
    // A missing callback is reported in the same way as a file that cannot be read.
    const auto text = options_.readFile ? options_.readFile(fileName) : std::nullopt;
    if (!text) return FailAt(at.file, at.line, "cannot read included file \"" + fileName + "\"");
    // Skip the rest of the line, then splice the file's tokens in.
    if (Peek().kind == AsmTokenKind::Newline) ++pos_;
    return LoadFile(fileName, *text, static_cast<ptrdiff_t>(pos_));
  }

  bool DebugMode() {
    // The directive alone means 1, and .debugmode 0 switches off a mode set through the options.
    int32_t mode = 1;
    if (!EndOfStatement() && !Int32(&mode)) return false;
    // Statements get their debug text as they are placed, so a later change would leave the
    // earlier ones without it.
    if (!out_.script.statements.empty()) return Fail(".debugmode must come before any code");
    out_.global.debugMode = mode;
    out_.debugMode = mode != 0;
    return ExpectEnd();
  }

  bool GlobalMode() {
    // Globals declared earlier do no harm, since the word global puts them into the same lists.
    if (!out_.script.statements.empty() || !locals_.empty()) {
      return Fail(".globaldata must come before any code or local declaration");
    }
    globalMode_ = true;
    out_.isGlobalData = true;
    return ExpectEnd();
  }

  bool NameList(bool characters) {
    if (!globalMode_) return Fail("character and preload lists belong in global data");
    auto& names = characters ? out_.global.characterNames : out_.global.preloadScripts;
    do {
      std::string name;
      if (!String(&name)) return false;
      // Leaves at least one byte of the field free, enough for a closing zero.
      if (name.size() >= static_cast<size_t>(spt::kGlobalNameSize)) {
        return Fail("a name holds at most 259 bytes");
      }
      names.push_back(std::move(name));
    } while (Accept(","));
    return ExpectEnd();
  }

  bool Flags() {
    // Flags are set and never cleared, so several .flags lines add up. The loop ends only at the
    // end of the statement, which makes ExpectEnd needless.
    while (!EndOfStatement()) {
      if (AcceptWord("uninterruptible")) {
        out_.script.uninterruptible = true;
      } else if (AcceptWord("unloadaftercall")) {
        out_.script.unloadAfterCall = true;
      } else if (AcceptWord("skipdebugger")) {
        out_.script.skipDebugger = true;
      } else {
        return Fail("unknown flag" + Found());
      }
    }
    return true;
  }

  // Entries are labels or absolute statement indices.
  bool LabelTable() {
    do {
      // The slot is reserved so that entries keep their written order, across several .labels
      // lines too. Its index travels in the fixup's statement member, and Finish fills in the
      // value.
      out_.script.labels.push_back(0);
      if (!JumpTarget(FixupField::LabelTable, out_.script.labels.size() - 1, 0)) return false;
    } while (Accept(","));
    return ExpectEnd();
  }

  // .params a, b [modifiers]  or  .params raw(...) [modifiers]: the parameter statement.
  bool ParamsDirective() {
    // Expressions here belong to statement 0, and nothing may be placed before that one.
    const ScopedFlag noValues(valueStatements_, false);
    if (noParameters_) return Fail(".params after .noparams");
    // One statement is allowed, because an earlier label or .params has already placed the
    // parameter statement.
    if (out_.script.statements.size() > 1) {
      return Fail(".params must come before any code");
    }
    EnsureParameterStatement();
    // The parameter statement keeps line 0 and an empty text unless the modifiers say more.
    ImageStatement& s = At(0);
    if (IsWord("raw") && IsPunct("(", 1)) {
      // The word raw is not consumed here: Expression reads it together with its parentheses. The
      // flag keeps Finish from adding named parameters to the result.
      rawParameters_ = true;
      if (!Expression(s.expression)) return false;
    } else {
      // These names join the list that param declarations fill, in the order read. The list stops
      // at a modifier word or at a name with no comma behind it.
      while (Peek().kind == AsmTokenKind::Identifier && !IsModifierWord()) {
        parameters_.push_back({Peek().text, Peek().file, Peek().line});
        ++pos_;
        if (!Accept(",")) break;
      }
    }
    return Modifiers(0);
  }

  // ---- Finish --------------------------------------------------------------------------------

  bool Finish() {
    // The last block is the innermost one, and its opening line is reported.
    if (!blocks_.empty()) {
      const Block& b = blocks_.back();
      return FailAt(b.file, b.line, "block not closed");
    }
    if (globalMode_) return true;
    if (empty_) {
      if (!out_.script.statements.empty()) return Fail(".empty script with statements");
      return true;
    }
    // A script that never placed any code still gets its parameter statement.
    EnsureParameterStatement();
    if (!noParameters_ && !rawParameters_ && !FillParameters()) return false;
    for (const Fixup& f : fixups_) {
      if (!Resolve(f)) return false;
    }
    return true;
  }

  bool FillParameters() {
    // Adds one variable token per parameter, behind whatever an expr(...) modifier has put there.
    TokenList& tokens = At(0).expression;
    for (const ParamEntry& p : parameters_) {
      const auto it = locals_.find(p.name);
      // Only locals are searched, so a global named in .params ends here.
      if (it == locals_.end()) {
        return FailAt(p.file, p.line, "parameter '" + p.name + "' is no local variable");
      }
      ImageToken t;
      t.kind = it->second.variable.kind;
      t.index = it->second.variable.index;
      tokens.push_back(t);
    }
    return true;
  }

  bool Resolve(const Fixup& f) {
    const Target& t = f.target;
    // Numbers are stored as written and skip the checks below.
    if (!t.isLabel) {
      Store(f, t.relative);
      return true;
    }
    const auto it = labels_.find(t.label);
    if (it == labels_.end()) return FailAt(t.file, t.line, "unknown label '" + t.label + "'");
    const int32_t index = it->second;
    // Table entries are absolute indices, so the label's index needs no conversion.
    if (f.field == FixupField::LabelTable) {
      Store(f, index);
      return true;
    }
    // Displacements count from the statement that holds the jump, for cases as well: from
    // statement 5, a label at 9 gives 4 and one at 2 gives -3.
    const int32_t relative = index - static_cast<int32_t>(f.statement);
    if (relative == 0) {
      return FailAt(t.file, t.line, "a statement cannot jump to itself ('" + t.label + "')");
    }
    Store(f, relative);
    return true;
  }

  void Store(const Fixup& f, int32_t value) {
    switch (f.field) {
      case FixupField::Next:
        At(f.statement).next = value;
        break;
      case FixupField::Case:
        At(f.statement).cases[f.caseIndex].offset = value;
        break;
      case FixupField::LabelTable:
        out_.script.labels[f.statement] = value;
        break;
    }
  }

  // Held by reference, so the caller's options have to outlive the run.
  const AsmOptions& options_;
  AsmError* error_;
  AsmOutput out_;
  std::vector<AsmToken> tokens_;
  size_t pos_ = 0;
  std::vector<std::string> files_;
  // Source lines by file index, in step with files_; the debug texts are taken from them.
  std::vector<std::vector<std::string>> sourceLines_;
  std::unordered_map<std::string, Symbol> locals_;
  std::unordered_map<std::string, Symbol> globals_;
  std::unordered_map<std::string, int32_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<Block> blocks_;
  std::vector<ParamEntry> parameters_;
  // Numbers the labels made by NewLabel. Their leading byte 1 keeps them apart from ordinary
  // source labels, with which they share labels_.
  int internalLabels_ = 0;
  int includeDepth_ = 0;
  bool globalMode_ = false;
  bool parametersPlaced_ = false;
  bool noParameters_ = false;
  bool rawParameters_ = false;
  bool empty_ = false;
  // Switched off by ScopedFlag while expressions are read for a statement that is already placed.
  bool valueStatements_ = true;
};

}  // namespace

std::optional<AsmOutput> ScriptAssembler::Assemble(std::string_view source,
                                                   const AsmOptions& options, AsmError* error) {
  // Each call gets a fresh Assembler, so no symbols, labels or files carry over from one source to
  // the next.
  Assembler assembler(options, error);
  return assembler.Run(source);
}

}  // namespace kvr::tools
