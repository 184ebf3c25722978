#include <SDL.h>
#include <alsa/asoundlib.h>

#include "platform/audio/SdlAudioModule.h"
#include "platform/os/PlatformModule.h"

namespace audio {

namespace {

// The audio subsystem for the length of a call.
class SdlAudioSubsystem {
 public:
  SdlAudioSubsystem() : started_(Start()) {}
  ~SdlAudioSubsystem() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
  bool Started() const { return started_; }

 private:
  static bool Start() {
    // The engine reads its end signals itself; SDL must not install handlers for them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }

  const bool started_;
};

// The playback devices SDL's audio subsystem reports.
class SdlDevices final : public PlaybackDevices {
 public:
  std::string Driver() override;
  std::vector<Device> List() override;
  bool CanOpen(const std::string& name) override;
  std::optional<PlaybackFormat> Format(const std::string& name) override;
};

// An open device; the subsystem is started for as long as it is open.
class SdlStream final : public AudioStream {
 public:
  SdlStream(Fill fill, void* user) : fill_(fill), user_(user) {}
  ~SdlStream() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }
  SdlStream(const SdlStream&) = delete;
  SdlStream& operator=(const SdlStream&) = delete;

  bool Open(const std::string& deviceName, uint32_t rate, std::string* why);

 private:
  static void Callback(void* user, uint8_t* stream, int bytes) {
    auto* self = static_cast<SdlStream*>(user);
    self->fill_(self->user_, reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
  }

  const SdlAudioSubsystem audio_;
  Fill fill_;
  void* user_;
  SDL_AudioDeviceID id_ = 0;
};

constexpr uint16_t kFramesPerCallback = 1024;

bool SdlStream::Open(const std::string& deviceName, uint32_t rate, std::string* why) {
  if (audio_.Started()) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kFramesPerCallback;
    want.callback = &SdlStream::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    id_ =
        SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have, 0);
  }
  if (id_ == 0) {
    if (why != nullptr) *why = SDL_GetError();
    return false;
  }
  SDL_PauseAudioDevice(id_, 0);
  return true;
}

std::string SdlDevices::Driver() {
  const SdlAudioSubsystem audio;
  const char* name = audio.Started() ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "";
}

std::vector<PlaybackDevices::Device> SdlDevices::List() {
  const SdlAudioSubsystem audio;
  if (!audio.Started()) return {};
  std::vector<Device> devices;
  // The default: SDL names it where the driver can tell.
  char* defaultName = nullptr;
  SDL_AudioSpec spec{};
  const bool named = SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName != nullptr;
  devices.push_back({"", named ? defaultName : "Default output device"});
  SDL_free(defaultName);
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name != nullptr) devices.push_back({name, name});
  }
  return devices;
}

bool SdlDevices::CanOpen(const std::string& name) {
  const SdlAudioSubsystem audio;
  if (!audio.Started()) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, nullptr, 0);
  if (id == 0) return false;
  SDL_CloseAudioDevice(id);
  return true;
}

// What SDL says a device plays; drivers that cannot tell leave its fields empty.
std::optional<PlaybackFormat> FormatOf(const SDL_AudioSpec& spec) {
  if (spec.channels == 0 || SDL_AUDIO_BITSIZE(spec.format) == 0) return std::nullopt;
  return PlaybackFormat{spec.channels, static_cast<uint16_t>(SDL_AUDIO_BITSIZE(spec.format))};
}

// The device's own format as the driver reports it without opening the device.
std::optional<PlaybackFormat> ReportedFormat(const std::string& name) {
  SDL_AudioSpec spec{};
  if (name.empty()) {
    char* defaultName = nullptr;
    const bool told = SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0;
    SDL_free(defaultName);
    return told ? FormatOf(spec) : std::nullopt;
  }
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* listed = SDL_GetAudioDeviceName(i, 0);
    if (listed == nullptr || name != listed) continue;
    return SDL_GetAudioDeviceSpec(i, 0, &spec) == 0 ? FormatOf(spec) : std::nullopt;
  }
  return std::nullopt;
}

// The format the device takes when it may choose its own (it is closed again at once).
std::optional<PlaybackFormat> OpenedFormat(const std::string& name) {
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want,
                                                   &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (id == 0) return std::nullopt;
  SDL_CloseAudioDevice(id);
  return FormatOf(have);
}

std::optional<PlaybackFormat> SdlDevices::Format(const std::string& name) {
  const SdlAudioSubsystem audio;
  if (!audio.Started()) return std::nullopt;
  if (std::optional<PlaybackFormat> format = ReportedFormat(name)) return format;
  return OpenedFormat(name);
}

std::unique_ptr<AudioStream> OpenStream(const std::string& deviceName, uint32_t rate,
                                        AudioStream::Fill fill, void* user, std::string* why) {
  auto stream = std::make_unique<SdlStream>(fill, user);
  if (!stream->Open(deviceName, rate, why)) return nullptr;
  return stream;
}

std::unique_ptr<PlaybackDevices> NewPlaybackDevices() {
  return std::make_unique<SdlDevices>();
}

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The sound library prints a dozen lines of its configuration's complaints when a machine has no
// card; the engine says so itself in one ("no sound output (...)"). The library that SDL loads
// is this same one, so its handler holds for SDL's use of it.
void ShowLibraryMessages(bool shown) {
  snd_lib_error_set_handler(shown ? nullptr : &DropAlsaMessage);
}

constexpr SdlAudioModule kModule{&OpenStream, &NewPlaybackDevices, &ShowLibraryMessages};

}  // namespace

}  // namespace audio

KVR_MODULE_ENTRY() {
  return &audio::kModule;
}
