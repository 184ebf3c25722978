#pragma once

#include <string>

// The message texts of the message text, its voices and the font statements. TextText gives
// each as engine text (Shift-JIS), converted once.
enum class TextMessage {
  ReleaseNotFont,
  NoDefaultFont,
  TextInHook,
  VoiceBufferMissing,
  VoiceMessageSource,  // the source name the missing-buffer message is posted with
  Count
};

const std::string& TextText(TextMessage id);
