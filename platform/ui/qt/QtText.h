#pragma once

#include <QString>
#include <string>

#include "platform/os/CodePage.h"

namespace kvr::ui {

// Engine text is Shift-JIS; Qt takes and gives UTF-16. A character that Shift-JIS cannot hold
// (typed by the player) becomes '?'.
inline QString FromSjis(const std::string& text) {
  return QString::fromStdString(os::Cp932ToUtf8Lossy(text));
}
inline std::string ToSjis(const QString& text) {
  return os::Utf8ToCp932Lossy(text.toStdString());
}

}  // namespace kvr::ui
