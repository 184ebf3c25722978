// Seeds of the assembler fuzz target (a mode byte: 0 source, 1 and 2 script image bodies without
// and with statement texts; then the input), and assembled images for the script loader and
// global data targets.

#include <algorithm>
#include <cstring>

#include "tools/ScriptImageFile.h"
#include "tools/ScriptImageWriter.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

constexpr const char* kSources[] = {
    "param int n\nreturn n + 2\n",
    "int i, g[3][4]\nrect r\nstring s\nwhile (i < 3) {\n  g[i][i] = r.left + i * 2\n  i++\n}\n"
    "switch (i) {\n case 1: end\n default: end\n}\ns += \"あ\"\nend:\n",
    ".labels a\nsprite sp\nref int q\nint v[4]\na: Sprite.Load(sp, \"a%d.png\", 1)\nPushResults\n"
    "bind(q, v[2])\ncall(\"f%d.spt\", 3)(q, v[1])\ntext voice=1 \"x{wait 5}y\"\n",
    "int x\nx = int(Random(10, 0)) + int(call(\"a%d.spt\", x)(1))\n"
    "while (bool(IsOneOf(x, 1))) {\n  x += 1\n}\n",
};

std::vector<uint8_t> WithMode(uint8_t mode, const std::vector<uint8_t>& bytes) {
  // Sized first: growing a one-byte vector by insert trips a false array-bounds warning of
  // GCC 12 at -O2.
  std::vector<uint8_t> out(bytes.size() + 1);
  out[0] = mode;
  std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
  return out;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_asm) {
  int n = 0;
  for (const char* source : kSources) {
    const std::string name = "source" + std::to_string(n++);
    seeds.Add(name, WithMode(0, std::vector<uint8_t>(source, source + std::strlen(source))));
    kvr::tools::AsmError error;
    const auto out = kvr::tools::ScriptAssembler::Assemble(source, {}, &error);
    if (!out) continue;
    for (uint8_t debugMode : {0, 1}) {
      seeds.Add(name + "-image" + std::to_string(debugMode),
                WithMode(static_cast<uint8_t>(1 + debugMode),
                         kvr::tools::ScriptImageWriter::ScriptBody(out->script, debugMode != 0)));
    }
  }
}

KVR_FUZZ_SEEDS(fuzz_script_loader) {
  int n = 0;
  for (const char* source : kSources) {
    for (bool debugMode : {false, true}) {
      kvr::tools::AsmError error;
      const std::string text = std::string(debugMode ? ".debugmode\n" : "") + source;
      const auto out = kvr::tools::ScriptAssembler::Assemble(text, {}, &error);
      if (!out) continue;
      seeds.Add("asm" + std::to_string(n++),
                kvr::tools::ScriptImageFile::Script(out->script, out->debugMode));
    }
  }
}

KVR_FUZZ_SEEDS(fuzz_global_data) {
  kvr::tools::AsmError error;
  const auto out = kvr::tools::ScriptAssembler::Assemble(
      ".globaldata\n.debugmode 1\nint score, flags[8][4]\nstring names[3]\nref rect area\n"
      ".characters \"a\", \"b\"\n.preload \"start.spt\"\n",
      {}, &error);
  if (out) seeds.Add("asm-globals", kvr::tools::ScriptImageFile::Global(out->global));
}
