/*
 * Converts the whole message table from UTF-8 on the first request and then hands out references
 * into it, which stay valid while the program runs.
 */
#include "engine/commands/InputMessages.h"

#include <array>

#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"

namespace {

// Enum order: an id added without a text here leaves a null pointer.
constexpr std::array<const char*, static_cast<size_t>(InputMessage::Count)> kUtf8 = {
    "インプットではない引数が渡されました",
    "ﾎﾞﾀﾝｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "カーソルのロードに失敗しました。",
};

}  // namespace

const std::string& InputText(InputMessage id) {
  static const auto texts = [] {
    std::array<std::string, kUtf8.size()> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = os::Utf8ToCp932Lossy(kUtf8[i]);
    return out;
  }();
  return texts[static_cast<size_t>(id)];
}

void ContinueAfterInputError(InputMessage id) {
  if (!ReportRuntimeErrorText(InputText(id))) FatalExit();
}
