#include "engine/script/GlobalData.h"

#include "engine/script/ImageCursor.h"
#include "engine/script/Script.h"
#include "engine/script/VariableTable.h"

namespace {

bool ReadNames(ImageCursor& c, std::vector<std::string>& out) {
  int32_t n = 0;
  if (!c.ReadCount(n, spt::kGlobalNameSize)) return false;
  out.resize(n);
  for (auto& name : out)
    if (!c.ReadFixedString(spt::kGlobalNameSize, name)) return false;
  return true;
}

}  // namespace

bool GlobalData::Read(std::span<uint8_t> file, VariableTable& globals, std::string& error) {
  globals.Clear();
  if (!UnscrambleDataFile(file.data(), file.size())) {
    error = "bad scramble header";
    return false;
  }
  ImageCursor c(file, spt::kHeaderSize);
  if (!c.ReadI32(debugMode) || !globals.ReadDeclarations(c)) {
    error = "bad global declarations";
    return false;
  }
  if (!ReadNames(c, characterNames) || !ReadNames(c, preloadScripts)) {
    globals.Clear();
    error = "bad name lists";
    return false;
  }
  globals.Reset();
  return true;
}
