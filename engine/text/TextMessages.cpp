/*
 * Keeps the message texts as UTF-8 literals and converts the whole table to code page 932 on the
 * first request. Later requests return references into that same table.
 */
#include "engine/text/TextMessages.h"

#include <array>

#include "platform/os/CodePage.h"

namespace {

// TextMessage values index this table, so its order must match the enum's.
constexpr std::array<const char*, static_cast<size_t>(TextMessage::Count)> kUtf8 = {
    "ﾌｫﾝﾄｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "デフォルトフォントが存在しないのにテキスト描画が呼び出されました。",
    "カスタムコール中にこのコマンドを呼び出すことはできません。\n"
    "存在しない関数呼び出しがテキストとみなされている場合があります。",
    "ボイスバッファがアタッチされていません。",
    ".\\TextSetting",
};

}  // namespace

const std::string& TextText(TextMessage id) {
  static const auto texts = [] {
    std::array<std::string, kUtf8.size()> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = os::Utf8ToCp932Lossy(kUtf8[i]);
    return out;
  }();
  return texts[static_cast<size_t>(id)];
}
