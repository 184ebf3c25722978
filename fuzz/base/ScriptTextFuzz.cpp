// Script and game text through the Shift-JIS helpers, the script format pieces and the
// command-line splitter. The first byte picks the value kind, the next eight its number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/os/CodePage.h"
#include "pmx47/base/Process.h"
#include "pmx47/base/TextUtil.h"

// One input drives several unrelated checks: the bytes after the number are the text for the
// helpers, and the kind byte serves again as separator length and truncation limit. Some results
// are checked for size or pointer range, with an abort on a breach; the other calls only have to
// return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  uint8_t kind = data[0];
  int64_t number;
  std::memcpy(&number, data + 1, sizeof number);
  std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);

  FormatValue value = FormatValue::Int(number);
  if (kind % 3 == 1) {
    double d;
    // Copying the bits lets NaNs and infinities through, which converting the integer numerically
    // could not produce.
    std::memcpy(&d, &number, sizeof d);
    value = FormatValue::Float(d);
  } else if (kind % 3 == 2) {
    value = FormatValue::String(text.substr(text.size() / 2));
  }
  if (FormatPiece(text, value).size() > kFormatTextLimit) std::abort();

  std::string terminated(text);
  const char* name = FindFileName(terminated.c_str());
  if (name < terminated.c_str() || name > terminated.c_str() + terminated.size()) std::abort();
  (void)FindExtension(terminated.c_str());
  if (GetFolderPart(text).size() > text.size()) std::abort();
  if (ToForwardSlashes(text).size() != text.size()) std::abort();
  (void)CountSplitParts(text, text.substr(0, kind % 4));
  (void)ParseHex(text);
  (void)ParseHexWide(NarrowToWide(text));
  (void)os::Cp932ToUtf8Lossy(text);
  (void)Process::SplitArguments(text);
  std::string cut(text);
  TruncateText(cut, kind);
  // A kind of 0 demands an empty string here.
  if (cut.size() > kind) std::abort();
  return 0;
}
