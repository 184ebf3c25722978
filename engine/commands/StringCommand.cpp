/*
 * Carries out the script's string statements on Shift-JIS bytes. Execute looks the statement up in
 * a table generated from String.def, and the bound handler reads its further arguments and either
 * changes the string element in place, sets a result register, or does both. Positions pass
 * through one clamping helper, so script values cannot reach the standard string calls out of
 * range. The number, substring and case functions are free functions that the handlers share with
 * other callers.
 */
#include "engine/commands/StringCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/commands/ElementHandlers.h"
#include "engine/commands/PathText.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/UserFolderPath.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/TextToNumber.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/TextUtil.h"

namespace {

using statement::Results;

// "０" to "９" and "．" in Shift-JIS, two bytes each.
const std::string& FullWidthDigits() {
  static const std::string digits = os::Utf8ToCp932Lossy("０１２３４５６７８９．");
  return digits;
}

// Full-width digits and points for the digits and points of an ASCII number text.
std::string ToFullWidth(std::string_view ascii) {
  // Holds 22 bytes, two for each of 11 characters, so character n starts at byte 2n.
  const std::string& table = FullWidthDigits();
  std::string out;
  for (char c : ascii) {
    size_t index = 0;
    if (c >= '0' && c <= '9') {
      index = static_cast<size_t>(c - '0');
    } else if (c == '.') {
      index = 10;
    } else {
      // Anything else is dropped: "-3.5" skips the sign, then copies from offsets 6, 20 and 10.
      continue;
    }
    out.append(table, index * 2, 2);
  }
  return out;
}

// The float as the standard stream writes it by default ("%g"); in fixed notation instead when
// that would be the exponent form, keeping six significant digits for small values.
std::string FloatText(float value) {
  // Large enough for both forms: the biggest float has 39 digits before the point, and the
  // smallest, near 1e-45, takes 50 decimals plus "0." and a sign.
  char text[64];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  const char* exponent = std::strchr(text, 'e');
  if (exponent == nullptr) return text;
  const int power = std::atoi(exponent + 1);
  // Five decimals past the first significant digit keep six digits. 0.00001234 prints as
  // "1.234e-05", so power is -5 and ten decimals give "0.0000123400", trimmed below to
  // "0.00001234". 1234567 has power 6 and needs no decimals.
  const int decimals = power < 0 ? 5 - power : 0;
  std::snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(value));
  std::string fixed = text;
  if (decimals > 0) {
    fixed.erase(fixed.find_last_not_of('0') + 1);
    if (fixed.back() == '.') fixed.pop_back();
  }
  return fixed;
}

// The result is at most size, a position that substr and insert accept without throwing: for size
// 5, -3 gives 0 and 9 gives 5.
size_t ClampPosition(int32_t position, size_t size) {
  if (position < 0) return 0;
  return std::min(static_cast<size_t>(position), size);
}

}  // namespace

std::string FullWidthNumber(int32_t value) {
  return ToFullWidth(std::to_string(value));
}

std::string FullWidthNumber(float value) {
  return ToFullWidth(FloatText(value));
}

std::string ClampedSubstring(const std::string& text, int32_t position, int32_t length) {
  const size_t start = ClampPosition(position, text.size());
  // substr itself shortens a count that runs past the end: "abcdef" from 4 with length 10 gives
  // "ef".
  const size_t count = length < 0 ? std::string::npos : static_cast<size_t>(length);
  return text.substr(start, count);
}

void ChangeCase(std::string& text, bool upper) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The second byte of a Shift-JIS character can have the value of an ASCII letter; changing it
    // would turn the character into another one. The extra step here and the loop's own step pass
    // both bytes.
    if (IsDoubleByteAt(text, i)) {
      ++i;
      continue;
    }
    char& c = text[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

const StatementHandlers<StringCommand>& StringCommand::Handlers() {
  using Binder = ElementHandlers<StringCommand, spt::ValueType::String>;
  // Built at compile time from String.def, where each entry names its opcode and handler; a new
  // statement needs an entry there and a member function of that name.
  static constexpr auto kTable = [] {
    StatementHandlers<StringCommand> table(spt::CommandClass::String);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&StringCommand::handler>());
#include "engine/script/statements/String.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult StringCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void StringCommand::AppendSubstring(std::string& s) {
  // The piece is a separate string before it is appended, so the source may be the target element
  // itself.
  s += ClampedSubstring(GetStringArg(1), GetIntArg(2), GetIntArg(3));
}

void StringCommand::InsertString(std::string& s) {
  // Argument 1 is the text and argument 2 the position; a position past the end appends.
  s.insert(ClampPosition(GetIntArg(2), s.size()), GetStringArg(1));
}

// The last byte always survives a cut that reaches the end: scripts were written against that.
void StringCommand::EraseChars(std::string& s) {
  const size_t position = ClampPosition(GetIntArg(1), s.size());
  if (position >= s.size()) return;
  // Held in 64 bits so that adding the position to a huge length cannot overflow.
  const int64_t length = GetIntArg(2);
  if (length < 0) {
    // A negative length is the one case that removes the last byte too: "abcdef" cut from 2 leaves
    // "ab".
    s.erase(position);
    return;
  }
  if (static_cast<int64_t>(position) + length < static_cast<int64_t>(s.size())) {
    s.erase(position, static_cast<size_t>(length));
    return;
  }
  // With "abcdef", position 2 and length 4 the cut reaches the end, so 6 - 2 - 1 = 3 bytes go and
  // "abf" is left. Length 2 would have taken the branch above and left "abef".
  s.erase(position, s.size() - position - 1);
}

void StringCommand::GetLength(std::string& s) {
  Results().resultInt = static_cast<int32_t>(s.size());
}

void StringCommand::GetFileName(std::string& s) {
  Results().resultString = pathtext::FileName(s);
}

void StringCommand::GetFolderName(std::string& s) {
  Results().resultString = pathtext::FolderName(s);
}

void StringCommand::GetExtension(std::string& s) {
  Results().resultString = pathtext::Extension(s);
}

void StringCommand::SubstringFrom(std::string& s) {
  const size_t found = s.find(GetStringArg(1));
  // Without a match the whole text is the result; the element itself is not changed.
  Results().resultString = found == std::string::npos ? s : s.substr(found);
}

void StringCommand::EraseFirst(std::string& s) {
  const std::string text = GetStringArg(1);
  // Works on a copy, so only the result register shows the cut: "banana" without "an" gives
  // "bana". An empty search text removes nothing.
  std::string copy = s;
  const size_t found = text.empty() ? std::string::npos : copy.find(text);
  if (found != std::string::npos) copy.erase(found, text.size());
  Results().resultString = std::move(copy);
}

void StringCommand::CutBefore(std::string& s) {
  const std::string text = GetStringArg(1);
  const size_t found = s.find(text);
  // The flag tells whether the found text goes too: "key=value" cut at "=" becomes "value" with it
  // and "=value" without. No match leaves the element whole.
  if (found != std::string::npos) s.erase(0, found + (GetBoolArg(2) ? text.size() : 0));
  Results().resultString = s;
}

void StringCommand::CutAfter(std::string& s) {
  const std::string text = GetStringArg(1);
  const size_t found = s.find(text);
  // Here the flag again removes the found text: "key=value" cut at "=" becomes "key" with it and
  // "key=" without.
  if (found != std::string::npos) s.erase(found + (GetBoolArg(2) ? 0 : text.size()));
  Results().resultString = s;
}

void StringCommand::CountParts(std::string& s) {
  Results().resultInt = static_cast<int32_t>(CountSplitParts(s, GetStringArg(1)));
}

void StringCommand::FormatText() {
  Results().resultString = script->FormatString(0);
}

void StringCommand::ToInt(std::string& s) {
  Results().resultInt = TextToInt(s);
}

void StringCommand::ToFloat(std::string& s) {
  Results().resultFloat = TextToFloat(s);
}

void StringCommand::FullWidthInt() {
  Results().resultString = FullWidthNumber(GetIntArg(0));
}

void StringCommand::FullWidthFloat() {
  Results().resultString = FullWidthNumber(GetFloatArg(0));
}

void StringCommand::Substring(std::string& s) {
  Results().resultString = ClampedSubstring(s, GetIntArg(1), GetIntArg(2));
}

void StringCommand::ToUpper(std::string& s) {
  // Changes the element itself, then copies it to the result register.
  ChangeCase(s, /*upper=*/true);
  Results().resultString = s;
}

void StringCommand::ToLower(std::string& s) {
  ChangeCase(s, /*upper=*/false);
  Results().resultString = s;
}

// One folder level; an existing folder is fine, a missing parent is told on stderr.
void StringCommand::MakeFolder(std::string& s) {
  // The name check and the creation below both use this resolved path, not the script's text.
  const std::string path = UserFilePathOrExit(TheSystemDevices().system, s);
  // A folder under such a name would stand where a save of the slot stages its file.
  if (IsSaveStagingName(path)) {
    LogRuntimeDetail(path,
                     "refused: the saves stage their files under names ending in "
                     "\".slotNN\"; no folder is made");
    return;
  }
  if (!os::FileSystem::MakeDirectory(path)) LogRuntimeDetail(path, "the folder cannot be made");
}

void StringCommand::ChangeExtension(std::string& s) {
  std::string extension = GetStringArg(1);
  // Scripts may give "png" or ".png"; both reach ReplaceExtension with the point.
  if (!extension.starts_with('.')) extension.insert(0, ".");
  s = pathtext::ReplaceExtension(s, extension);
}

namespace {

// Registered by address, so it has static storage and outlives the calls made through the runtime.
StringCommand gStringCommand;

}  // namespace

void InstallStringCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::String), &gStringCommand);
}
