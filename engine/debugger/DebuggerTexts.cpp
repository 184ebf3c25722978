/*
 * Converts the debugger's fixed UTF-8 texts once, at the first request, then hands out references
 * into that one table, indexed by enumerator value.
 */
#include "engine/debugger/DebuggerTexts.h"

#include <array>

#include "engine/commands/EngineTexts.h"

namespace {

constexpr size_t kCount = static_cast<size_t>(DebuggerText::kCount);

constexpr std::array<const char*, kCount> kUtf8 = {
    "追加",
    "有効",
    "無効",
};

}  // namespace

const std::string& DebuggerTextOf(DebuggerText id) {
  static const EngineTexts<kCount> texts(kUtf8);
  return texts[static_cast<size_t>(id)];
}
