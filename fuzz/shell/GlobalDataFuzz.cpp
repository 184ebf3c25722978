// The global data reader on arbitrary (scrambled) bytes, declaring into a variable table.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/GlobalData.h"
#include "engine/script/VariableTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  VariableTable globals;
  GlobalData file;
  std::string why;
  (void)file.Read(image, globals, why);
  return 0;
}
