/*
 * Wraps script and global data bodies into whole files and unwraps them again. On the way out a
 * body gets a scramble header, is scrambled and is then packed if the settings ask for it; Body
 * undoes these steps in reverse order. Script bodies come from ScriptImageWriter, while global
 * data goes through WriteGlobalData with the same row and kind. When writing, an empty vector
 * means failure; when reading, nullopt does.
 */
#include "tools/ScriptImageFile.h"

#include "pmx47/base/DataScrambler.h"
#include "pmx47/base/LzCompress.h"
#include "tools/ScriptImageWriter.h"

namespace kvr::tools {

namespace {

// An empty file is a failure from the step before and is passed on unpacked, so that it does not
// turn into a valid-looking container.
std::vector<uint8_t> Pack(std::vector<uint8_t> file, const ScrambleSettings& settings) {
  if (!settings.zlc3 || file.empty()) return file;
  return LzCompress::MakeContainer(file.data(), file.size(), /*level=*/9);
}

}  // namespace

std::vector<uint8_t> ScriptImageFile::Scramble(const std::vector<uint8_t>& body,
                                               const ScrambleSettings& settings) {
  // ScrambleImage works in place on header and body together, so the header's room must stand in
  // front of the body before the call.
  std::vector<uint8_t> file(DataScrambler::kHeaderSize, 0);
  file.insert(file.end(), body.begin(), body.end());
  const DataScrambler scrambler;
  if (!scrambler.ScrambleImage(file.data(), file.size(), settings.row, settings.kind)) return {};
  return Pack(std::move(file), settings);
}

std::vector<uint8_t> ScriptImageFile::Script(const ScriptImage& image, bool debugMode,
                                             const ScrambleSettings& settings) {
  return Scramble(ScriptImageWriter::ScriptBody(image, debugMode), settings);
}

GlobalDataImage ScriptImageFile::GlobalImage(const GlobalData& data) {
  GlobalDataImage image;
  image.debugMode = data.debugMode;
  image.declarations = ScriptImageWriter::DeclarationBytes(data.globals);
  image.characterNames = data.characterNames;
  image.preloadScripts = data.preloadScripts;
  return image;
}

std::vector<uint8_t> ScriptImageFile::Global(const GlobalData& data,
                                             const ScrambleSettings& settings) {
  // Global does not pass through Scramble, so it tests the row itself and answers a bad one with
  // the same empty result.
  if (settings.row < 0 || settings.row > 7) return {};
  GlobalDataImage image = GlobalImage(data);
  // GlobalImage fills in the content but not the scramble settings, so they are set here.
  image.bitRow = settings.row;
  image.groupKind = settings.kind;
  return Pack(WriteGlobalData(image), settings);
}

std::optional<std::vector<uint8_t>> ScriptImageFile::Body(const std::vector<uint8_t>& file,
                                                          std::string* error) {
  // A copy, because unscrambling changes the bytes in place and the caller's file is const.
  std::vector<uint8_t> data = file;
  // The file's own magic decides whether to unpack, so callers need not know how it was written.
  if (LzCompress::HasMagic(file.data(), file.size())) {
    uint32_t size = 0;
    if (!LzCompress::CheckHeader(file.data(), file.size(), &size)) {
      if (error) *error = "damaged ZLC3 container";
      return std::nullopt;
    }
    LzCompress lz;
    const auto unpacked = lz.Uncompress(file.data() + LzCompress::kHeaderSize,
                                        file.size() - LzCompress::kHeaderSize, size);
    if (!unpacked) {
      if (error) *error = "damaged ZLC3 stream";
      return std::nullopt;
    }
    data.assign(unpacked.get(), unpacked.get() + size);
  }
  const DataScrambler scrambler;
  if (!scrambler.UnscrambleImage(data.data(), data.size())) {
    if (error) *error = "bad scramble header";
    return std::nullopt;
  }
  // With the header gone, offsets in the body count from 0.
  data.erase(data.begin(), data.begin() + DataScrambler::kHeaderSize);
  return data;
}

std::optional<ScriptImageFile::ReadScript> ScriptImageFile::ReadScriptFile(
    const std::vector<uint8_t>& file, ImageRecordReader::Mode mode, int debugMode,
    std::string* error) {
  const auto body = Body(file, error);
  if (!body) return std::nullopt;
  return ReadScriptBody(*body, mode, debugMode, error);
}

std::optional<ScriptImageFile::ReadScript> ScriptImageFile::ReadScriptBody(
    const std::vector<uint8_t>& body, ImageRecordReader::Mode mode, int debugMode,
    std::string* error) {
  for (const bool texts : {false, true}) {
    // With debugMode -1 both layouts are tried; 0 skips the one with texts, and other values skip
    // the one without.
    if (debugMode != -1 && (debugMode != 0) != texts) continue;
    if (auto image = ImageRecordReader::ScriptBody(body, texts, mode, error)) {
      return ReadScript{std::move(*image), texts};
    }
  }
  return std::nullopt;
}

}  // namespace kvr::tools
