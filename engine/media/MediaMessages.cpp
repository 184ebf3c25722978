/*
 * Holds the media message texts and hands them out in code page 932. The UTF-8 table is converted
 * in full on the first request, and later calls return references into that static array.
 */
#include "engine/media/MediaMessages.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/os/CodePage.h"

namespace {

// The order must match MediaMessage, whose value is the index; one entry too few would leave a
// null pointer for the conversion.
constexpr std::array<const char*, static_cast<size_t>(MediaMessage::Count)> kUtf8 = {
    "ﾌｧｲﾙ[ %s ]のﾛｰﾄﾞに失敗しました",
    "ファイル[ %s ]のロードに失敗しました",
    "ﾘｽﾄﾌｧｲﾙ%sのﾛｰﾄﾞに失敗しました",
    "ﾘｽﾄﾌｧｲﾙの%d番目の[ %s ]のﾛｰﾄﾞに失敗しました",
    "ｻｳﾝﾄﾞｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "同じｴﾗｰﾒｯｾｰｼﾞをこれ以後出さないようにしますか？",
    "質問",
    "DirectSoundの初期化に失敗しました",
};

}  // namespace

const std::string& MediaText(MediaMessage id) {
  static const auto texts = [] {
    std::array<std::string, kUtf8.size()> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = os::Utf8ToCp932Lossy(kUtf8[i]);
    return out;
  }();
  return texts[static_cast<size_t>(id)];
}

std::string MediaTextWith(MediaMessage id, const std::string& name) {
  const std::string& format = MediaText(id);
  // The two characters of %s drop out, so there is room to spare: a 10-byte format and a 5-byte
  // name need 14 of the 16 bytes.
  std::vector<char> text(format.size() + name.size() + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), name.c_str());
  return text.data();
}
