// Script images and global data files of any content: loading either never reads outside the
// data, and a loaded script's records keep the invariants the run loop relies on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/script/GlobalData.h"
#include "engine/script/ImageCursor.h"
#include "engine/script/Script.h"
#include "engine/script/VariableTable.h"

namespace {

void CheckScript(const Script& s) {
  const int64_t n = s.StatementCount();
  for (int64_t i = 0; i < n; ++i) {
    const Statement& st = s.statements[i];
    const int64_t next = i + (st.next ? st.next : 1);
    if (next < 0 || next > n) abort();
    for (const auto& e : st.cases)
      if (i + e.offset < 0 || i + e.offset > n) abort();
  }
  for (int32_t l : s.labels)
    if (l < 0 || l > n) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Globals of every type, so global operands can be valid.
  static VariableTable* globals = [] {
    auto* table = new VariableTable;
    std::vector<uint8_t> decls;
    auto word = [&](int32_t v) {
      for (int b = 0; b < 4; ++b) decls.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    for (int t = 0; t < spt::kValueTypeCount; ++t) {
      word(1);
      word(0);
      word(0);
      word(0);
      word(4);
      word(0);
      for (int m = 0; m < spt::kMaxDimensions; ++m) word(m == 0 ? 1 : 0);
    }
    ImageCursor c(decls);
    if (!table->ReadDeclarations(c)) abort();
    return table;
  }();
  for (bool debugMode : {false, true}) {
    std::vector<uint8_t> image(data, data + size);
    Script s;
    if (s.LoadImage(image, *globals, debugMode)) CheckScript(s);
  }
  std::vector<uint8_t> file(data, data + size);
  VariableTable table;
  GlobalData global;
  std::string error;
  (void)global.Read(file, table, error);
  return 0;
}
