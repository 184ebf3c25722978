/*
 * Keeps the message texts as UTF-8 literals, converts them together on first use and hands them
 * out by enum value, filled in where they take a name or number. The write-failure functions add a
 * reason, taken from the errno value or from the save being staged.
 */
#include "engine/commands/DataMessages.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/commands/EngineTexts.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/base/TextUtil.h"

namespace {

// The order must follow DataMessage, whose values are the indices. The two adjacent literals
// ending in "SY_" and starting with "II" form one entry.
constexpr std::array<const char*, static_cast<size_t>(DataMessage::Count)> kUtf8 = {
    "フルパスを指定してはいけません",
    "ユーザーフォルダの外を指すファイル名です[ %s ]",
    "ファイルのデータタイプが違います",
    "ファイル[ %s ]の書き込みに失敗しました",
    "ファイル[ %s ]のロードに失敗しました",
    "ファイル[ %s ]のセーブに失敗しました",
    "ﾘｽﾄｽﾄﾘﾝｸﾞｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "ﾚｸﾄﾘｽﾄｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)",
    "ﾘｽﾄﾌｧｲﾙ%sのﾛｰﾄﾞに失敗しました",
    "ﾘｽﾄﾌｧｲﾙの%d番目の[ %s ]のﾛｰﾄﾞに失敗しました",
    "第２引数で指定されたスプライトはアニメーションではありません",
    "フルスクリーンではSY_MWは機能しません。SY_"
    "IIと組み合わせてウインドウにしてから実行してください",
    "リスト選択ダイアログを開けません",
    "フォルダ選択ダイアログを開けません",
    "セーブ・ロードダイアログを開けません",
    "レジストリの値[ %s ]の書き込みに失敗しました",
};

}  // namespace

const std::string& DataText(DataMessage id) {
  static const EngineTexts texts(kUtf8);
  return texts[static_cast<size_t>(id)];
}

// The message must hold exactly the directives that the overload fills, in the same order.
std::string DataText(DataMessage id, const std::string& name) {
  return FormatText(DataText(id).c_str(), name.c_str());
}

std::string DataText(DataMessage id, int number, const std::string& name) {
  return FormatText(DataText(id).c_str(), number, name.c_str());
}

std::string WriteFailureText(DataMessage message, const std::string& name,
                             const std::string& reason) {
  // The returned text stays in engine encoding; only the copy for standard error is converted.
  std::string text = DataText(message, name);
  std::fprintf(stderr, "kvr: %s (%s)\n", os::Cp932ToUtf8Lossy(text).c_str(), reason.c_str());
  return text;
}

std::string ErrnoReason(int error) {
  return error != 0 ? std::strerror(error) : "the reason is not known";
}

WriteFault WriteFaultOf(const std::string& path, int error) {
  const os::ReplacementGroup* group = os::ReplacementGroup::Staging();
  // The group's reason counts only if its error number equals the caller's; otherwise the failure
  // is taken as the path's own.
  if (group == nullptr || !group->Failed() || group->FailedError() != error) {
    return {path, ErrnoReason(error)};
  }
  const std::string& failed = group->FailedPath();
  const std::optional<std::string> host = os::PathResolver::Instance().ForCreate(path);
  // ForCreate may give no host path, so the converted name is compared as well.
  const bool same = (host && *host == failed) || os::Cp932ToUtf8Lossy(path) == failed;
  // Returning path unchanged for the same file lets WriteReason leave out the file heading.
  return {same ? path : os::Utf8ToCp932Escaped(failed), group->FailedReason()};
}

std::string WriteReason(const std::string& path, int error) {
  const WriteFault fault = WriteFaultOf(path, error);
  if (fault.file == path) return fault.reason;
  return os::Cp932ToUtf8Lossy(fault.file) + ": " + fault.reason;
}
