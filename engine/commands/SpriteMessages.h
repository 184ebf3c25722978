#pragma once

#include <string>

// The sprite commands' message texts. SpriteText gives each as engine text (Shift-JIS),
// converted once; the ones with printf directives are formats of ours, never script text.
enum class SpriteMessage {
  LoadFailed,      // %s name
  ListLoadFailed,  // %s name
  ListLineFailed,  // %d position, %s line
  ReleaseNotSprite,
  NotSprite,
  NotAnimation,
  MinusMissing,
  FrameTooLarge,
  MinusNotMerged,
  SilenceQuestion,
  QuestionCaption,
  TargetWithoutTexture,
  NotLocked,
  BltToRenderTarget,
  BltEnlarges,
  ShardFileFailed,  // %s name
  Count
};

const std::string& SpriteText(SpriteMessage id);
