// The assembler front end and the disassembler. The first byte chooses the input: 0 an
// assembler source, 1 or 2 a script image body (DebugMode off or on). Whatever assembles or
// parses must survive a disassembly and assembly unchanged.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/script/ImageRecordReader.h"
#include "tools/ScriptImageWriter.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/asm/ScriptDisassembler.h"

namespace {

using kvr::tools::AsmError;
using kvr::tools::AsmOptions;
using kvr::tools::ScriptAssembler;
using kvr::tools::ScriptDisassembler;
using kvr::tools::ScriptImage;
using kvr::tools::ScriptImageWriter;

void ExpectSameAfterRoundTrip(const ScriptImage& image, bool debugMode) {
  const std::string text = ScriptDisassembler::Script(image, debugMode);
  AsmError error;
  const auto again = ScriptAssembler::Assemble(text, AsmOptions{}, &error);
  // Compared as bytes: a NaN float immediate never equals itself as a value.
  if (!again || again->debugMode != debugMode ||
      ScriptImageWriter::ScriptBody(again->script, debugMode) !=
          ScriptImageWriter::ScriptBody(image, debugMode)) {
    std::fprintf(stderr, "round trip changed the image; disassembly:\n%s\n", text.c_str());
    if (again) {
      const std::string second = ScriptDisassembler::Script(again->script, debugMode);
      std::fprintf(stderr, "reassembled:\n%s\n", second.c_str());
    } else {
      std::fprintf(stderr, "reassembly failed: %s\n", error.Format().c_str());
    }
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    AsmError error;
    const std::string source(reinterpret_cast<const char*>(data), size);
    const auto out = ScriptAssembler::Assemble(source, AsmOptions{}, &error);
    if (out && !out->isGlobalData) ExpectSameAfterRoundTrip(out->script, out->debugMode);
    return 0;
  }
  std::string error;
  const bool debugMode = mode == 2;
  const auto image = ImageRecordReader::ScriptBody(std::span(data, size), debugMode,
                                                   ImageRecordReader::Mode::kExact, &error);
  if (image) ExpectSameAfterRoundTrip(*image, debugMode);
  return 0;
}
