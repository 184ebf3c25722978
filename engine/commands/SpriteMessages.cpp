/*
 * Keeps the message texts in UTF-8 and hands them out by id as engine text, built together on the
 * first request.
 */
#include "engine/commands/SpriteMessages.h"

#include <array>

#include "engine/commands/EngineTexts.h"

namespace {

// The order must match SpriteMessage, since the id is the index; a text put in the wrong place
// shows up under another message.
constexpr std::array<const char*, static_cast<size_t>(SpriteMessage::Count)> kUtf8 = {
    "ﾌｧｲﾙ[ %s ]のﾛｰﾄﾞに失敗しました",
    "ﾘｽﾄﾌｧｲﾙ%sのﾛｰﾄﾞに失敗しました",
    "ﾘｽﾄﾌｧｲﾙの%d番目の[ %s ]のﾛｰﾄﾞに失敗しました",
    "ｽﾌﾟﾗｲﾄｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "スプライトではない引数が渡されました",
    "アニメーションスプライトではありません",
    "マイナス記号がアニメーションに存在しない可能性があります",
    "フレーム以上の値が指定されました",
    "マージモードでないマイナス表示はサポートしていません",
    "同じｴﾗｰﾒｯｾｰｼﾞをこれ以後出さないようにしますか？",
    "質問",
    "テクスチャのないレンダリングターゲットは作成できません",
    "システムロックされていません",
    "出力先がレンダーターゲットのスプライトは使用できません",
    "転送先が転送元よりも大きいです",
    "テキスト[ %s ]をロードできませんでした",
};

}  // namespace

const std::string& SpriteText(SpriteMessage id) {
  static const EngineTexts texts(kUtf8);
  return texts[static_cast<size_t>(id)];
}
