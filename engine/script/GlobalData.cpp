/*
 * Loads the global data and turns its preload list into file names. Read unscrambles the buffer,
 * parses the body behind the header and declares the variables, and PreloadFiles then works from
 * the stored list.
 */
#include "engine/script/GlobalData.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/script/ImageRecordReader.h"
#include "engine/script/Script.h"
#include "engine/script/VariableTable.h"

bool GlobalData::Read(std::span<uint8_t> file, VariableTable& globals, std::string& error) {
  globals.Clear();
  if (file.size() < spt::kHeaderSize || !UnscrambleDataFile(file.data(), file.size())) {
    error = "bad scramble header";
    return false;
  }
  std::optional<GlobalDataRecord> record = ImageRecordReader::GlobalBody(
      file.subspan(spt::kHeaderSize), ImageRecordReader::Mode::kLoad, &error);
  if (!record) return false;
  if (!globals.Declare(record->globals)) {
    globals.Clear();
    error = "bad global declarations";
    return false;
  }
  // The fields change only after the declarations were accepted, so a failed Read keeps their
  // earlier values.
  debugMode = record->debugMode;
  characterNames = std::move(record->characterNames);
  preloadScripts = std::move(record->preloadScripts);
  globals.Reset();
  return true;
}

std::vector<std::string> GlobalData::PreloadFiles() const {
  constexpr std::string_view kEnding = ".spt";
  std::vector<std::string> files;
  for (const std::string& name : preloadScripts) {
    // The size test must come first, or the iterator would run before the start of a short name.
    // "A.SPT" stays as it is and "a" becomes "a.spt".
    const bool hasEnding =
        name.size() >= kEnding.size() &&
        std::equal(kEnding.begin(), kEnding.end(), name.end() - kEnding.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    files.push_back(hasEnding ? name : name + std::string(kEnding));
  }
  return files;
}
