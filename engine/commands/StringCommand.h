#pragma once

#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 15: string statements. Strings are Shift-JIS bytes; positions and lengths count
// bytes, and a position outside the string is clamped to it (cuts give an empty text, inserts go
// to the nearer end). Case changes and the path parts step over double-byte characters. The
// statement list (statements/String.def) binds each statement to a handler below; a handler
// that takes a string works on the String element of argument 0 and does nothing without one.
class StringCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<StringCommand>& Handlers();

  void AppendSubstring(std::string& s);
  void InsertString(std::string& s);
  void EraseChars(std::string& s);
  void GetLength(std::string& s);
  void GetFileName(std::string& s);
  void GetFolderName(std::string& s);
  void GetExtension(std::string& s);
  void SubstringFrom(std::string& s);
  void EraseFirst(std::string& s);
  void CutBefore(std::string& s);
  void CutAfter(std::string& s);
  void CountParts(std::string& s);
  void FormatText();
  void ToInt(std::string& s);
  void ToFloat(std::string& s);
  void FullWidthInt();
  void FullWidthFloat();
  void Substring(std::string& s);
  void ToUpper(std::string& s);
  void ToLower(std::string& s);
  void MakeFolder(std::string& s);
  void ChangeExtension(std::string& s);
};

// Installs the command of class 15. kvr and kvr-headless call it through InstallCommandClasses;
// tests of the class call it directly.
void InstallStringCommand();

// The text of a number in full-width digits, as the full-width statements write it: digits
// become "０" to "９", a decimal point "．", and signs are dropped. A float is written as the
// standard stream writes it (six significant digits), but never in exponent form: a value that
// form would show is written out in full instead.
std::string FullWidthNumber(int32_t value);
std::string FullWidthNumber(float value);
// The part of text from the position, at most length bytes long (to the end for a negative
// length); a negative position counts as 0, one past the end gives an empty text.
std::string ClampedSubstring(const std::string& text, int32_t position, int32_t length);
// The text with the ASCII letters turned to upper (or lower) case; the bytes of double-byte
// characters are left alone.
void ChangeCase(std::string& text, bool upper);
