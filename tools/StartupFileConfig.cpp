#include "tools/StartupFileConfig.h"

#include <charconv>

#include "platform/os/CodePage.h"

namespace kvr::tools {
namespace {

bool ParseInt(const std::string& text, int32_t& out) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

class Reader {
 public:
  Reader(const ConfigText& config, std::string& why) : config_(config), why_(why) {}

  bool Int(const std::string& key, int32_t& out) {
    if (!config_.Has(key)) return true;
    return ToInt(key, config_.Get(key), out);
  }
  bool Ints(const std::string& key, std::vector<int32_t>& out) {
    out.clear();
    for (const auto& part : ConfigText::SplitList(config_.Get(key))) {
      int32_t value = 0;
      if (!ToInt(key, part, value)) return false;
      out.push_back(value);
    }
    return true;
  }
  bool Bools(const std::string& key, std::vector<bool>& out) {
    std::vector<int32_t> values;
    if (!Ints(key, values)) return false;
    out.assign(values.begin(), values.end());
    return true;
  }
  bool Strings(const std::string& key, std::vector<std::string>& out) {
    out.clear();
    for (const auto& part : ConfigText::SplitList(config_.Get(key))) {
      out.emplace_back();
      if (!Text(key, part, out.back())) return false;
    }
    return true;
  }
  bool Text(const std::string& key, const std::string& utf8, std::string& out) {
    auto converted = os::Utf8ToCp932(utf8);
    if (!converted) return Fail(key, "text has characters outside Shift-JIS");
    out = std::move(*converted);
    return true;
  }
  bool Fail(const std::string& key, const std::string& what) {
    why_ = key + ": " + what;
    return false;
  }

 private:
  bool ToInt(const std::string& key, const std::string& text, int32_t& out) {
    return ParseInt(text, out) || Fail(key, "not a number: " + text);
  }

  const ConfigText& config_;
  std::string& why_;
};

bool ReadVoices(const ConfigText& config, Reader& r, StartupFile& file) {
  for (const auto& line : config.All("voice")) {
    auto parts = ConfigText::SplitList(line);
    parts.resize(3);
    StartupFile::VoicePaths voice;
    if (!r.Text("voice", parts[0], voice.folder) || !r.Text("voice", parts[1], voice.archive) ||
        !r.Text("voice", parts[2], voice.overrideFolder)) {
      return false;
    }
    file.voices.push_back(voice);
  }
  return true;
}

bool ReadKeyDefaults(const ConfigText& config, Reader& r, StartupFile& file) {
  for (const auto& pair : ConfigText::SplitList(config.Get("key-defaults"))) {
    const auto colon = pair.find(':');
    if (colon == std::string::npos) return r.Fail("key-defaults", "expected key:joystick");
    StartupFile::KeyDefault key;
    if (!ParseInt(pair.substr(0, colon), key.keyIndex) ||
        !ParseInt(pair.substr(colon + 1), key.joystickIndex)) {
      return r.Fail("key-defaults", "not a number pair: " + pair);
    }
    file.keyDefaults.push_back(key);
  }
  return true;
}

}  // namespace

bool StartupFileFromConfig(const ConfigText& config, StartupFile& file, std::string& why) {
  file = StartupFile();
  Reader r(config, why);
  std::vector<int32_t> sound;
  int32_t cd = 0;
  if (!r.Int("version", file.version) || !r.Int("display-mode", file.displayMode) ||
      !r.Int("refresh", file.refresh) || !r.Ints("sound", sound) || !r.Int("cd", cd)) {
    return false;
  }
  sound.resize(2);
  file.soundByte0 = static_cast<uint8_t>(sound[0]);
  file.soundByte1 = static_cast<uint8_t>(sound[1]);
  file.cdByte = static_cast<uint8_t>(cd);
  if (!r.Strings("scripts", file.scripts) || !r.Strings("folders", file.folders) ||
      !r.Strings("archives", file.archives) || !r.Strings("overrides", file.overrides) ||
      !r.Strings("game-info", file.gameInfo) || !r.Bools("run-options", file.runOptions)) {
    return false;
  }
  if (!r.Ints("speeds", file.speeds) || !r.Int("columns", file.columns) ||
      !r.Bools("text-switches", file.textSwitches) || !r.Int("wrap-width", file.wrapWidth) ||
      !r.Bools("settings-flags", file.settingsFlags) ||
      !r.Int("voice-digits", file.voiceNumberDigits)) {
    return false;
  }
  if (!ReadVoices(config, r, file) || !ReadKeyDefaults(config, r, file) ||
      !r.Bools("engine-options", file.engineOptions)) {
    return false;
  }
  return r.Text("user-subpath", config.Get("user-subpath"), file.userFolderSubPath);
}

}  // namespace kvr::tools
