#pragma once

#include <string>

// The media commands' message texts as engine text (Shift-JIS), converted once; the ones with
// printf directives are formats of ours, never script text.
enum class MediaMessage {
  SoundLoadFailed,  // %s name (the half-width form of the sound loads)
  FileLoadFailed,   // %s name (the full-width form of fades and streams)
  ListLoadFailed,   // %s name
  ListEntryFailed,  // %d position, %s name
  ReleaseNotSound,
  SilenceQuestion,
  QuestionCaption,
  SoundDeviceFailed,
  Count
};

const std::string& MediaText(MediaMessage id);
// A text whose one directive is %s, filled with the name.
std::string MediaTextWith(MediaMessage id, const std::string& name);
