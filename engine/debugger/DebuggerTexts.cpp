#include "engine/debugger/DebuggerTexts.h"

#include <array>

#include "platform/os/CodePage.h"

namespace {

constexpr std::array<const char*, static_cast<size_t>(DebuggerText::kCount)> kUtf8 = {
    "追加",
    "有効",
    "無効",
    "取得できません",
};

}  // namespace

const std::string& DebuggerTextOf(DebuggerText id) {
  static const auto texts = [] {
    std::array<std::string, kUtf8.size()> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = os::Utf8ToCp932Lossy(kUtf8[i]);
    return out;
  }();
  return texts[static_cast<size_t>(id)];
}
