#include "engine/shell/TextStartup.h"

#include "engine/shell/StartupFile.h"
#include "engine/text/TextSetting.h"
#include "pmx47/base/GameSystem.h"

namespace {

// The switches of the start-up file's text section that the engine reads.
constexpr size_t kWrapByColumns = 1;
constexpr size_t kLineFeedsBreak = 3;
constexpr size_t kLineEndRule = 5;
constexpr size_t kLineStartRule = 13;
// Entries 0 to 4 of the speed list are delays, entry 5 the initial speed.
constexpr size_t kSelectionEntry = 5;

}  // namespace

void ApplyTextDefaults(const StartupFile& file, TextSetting& text) {
  // A shorter list keeps the delays and the speed it does not give.
  for (size_t i = 0; i < file.speeds.size() && i < kSelectionEntry; ++i) {
    text.speedTable[i] = file.speeds[i];
  }
  if (file.speeds.size() > kSelectionEntry) text.speedSelection = file.speeds[kSelectionEntry];
  text.ApplyTextSpeed();
  TextLayout& layout = text.layout;
  const auto on = [&file](size_t index) { return StartupFile::Flag(file.textSwitches, index); };
  layout.indentContinuations = on(kLineEndRule);
  layout.lineStartRule = on(kLineStartRule);
  layout.wrapByColumns = on(kWrapByColumns);
  layout.wrapByWidth = !on(kWrapByColumns);
  layout.columnLimit = file.columns;
  layout.widthLimit = file.wrapWidth;
  layout.ignoreLineFeeds = !on(kLineFeedsBreak);
}

void ConnectTextSetting(const StartupFile& file, GameSystem& system, SkipMap* skipMap,
                        TextSetting& text) {
  VoiceSources& voices = text.voices;
  voices.system = &system;
  voices.voiceFolder = system.dataFolders.voicesFolder;
  // A pack with an archive holds its numbered files by name alone.
  voices.prefixes = system.dataFolders.voicePackFolders;
  voices.archives = system.archivePaths.voicePackArchives;
  voices.numberDigits = file.voiceNumberDigits;
  text.UseSkipMap(skipMap);
}
