// The global data reader on arbitrary (scrambled) bytes, with the interpreter's declaration
// reader.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/script/ImageCursor.h"
#include "engine/script/VariableTable.h"
#include "engine/shell/GlobalDataFile.h"
#include "pmx47/base/ByteCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  VariableTable globals;
  GlobalDataFile file;
  std::string why;
  const auto declarations = [&](ByteCursor& in) {
    ImageCursor cursor(std::span<const uint8_t>(image.data(), image.size()), in.Position());
    if (!globals.ReadDeclarations(cursor) || !cursor.Ok()) return false;
    return in.Skip(cursor.Position() - in.Position());
  };
  (void)file.Parse(image, declarations, why);
  return 0;
}
