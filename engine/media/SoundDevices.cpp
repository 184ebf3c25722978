/*
 * Brings the sound device, CD audio and system mixer up and takes them down again. InitDirectSound
 * creates the device first and then tries an output, falling back to a silent one, so a missing
 * sound card is not a failure. CD audio plays through the same device, so that device has to exist
 * before the CD is used and has to outlive it.
 */
#include "engine/media/SoundDevices.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/media/CdMusic.h"
#include "engine/media/MediaServices.h"
#include "engine/media/StreamSoundCommand.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/os/CodePage.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"

namespace {

constexpr uint32_t kMixRate = 44100;

}  // namespace

bool SoundDevices::InitDirectSound(kvr::ui::Hwnd mainWindow, uint8_t soundByte0, uint8_t soundByte1,
                                   Output output) {
  uint32_t flags = DSound::kCreateSoftware;
  // Each start-up byte adds its flag when it is 0; any other value leaves the flag out.
  if (soundByte0 == 0) flags |= DSound::kCreateSoftwareAlso;
  if (soundByte1 == 0) flags |= DSound::kCreateGlobalFocus;
  if (!dsound_.Create(mainWindow, flags)) return false;
  (void)dsound_.SetPrimaryFormat(WaveFormat(kMixRate, 16, 2));
  outputProblem_.clear();
  if (output == Output::kSoundCard) {
    auto card = std::make_unique<audio::SdlAudioOutput>(dsound_.OutputDeviceName());
    // LastError is read through this reference after a failed start, so StartOutput must leave the
    // card alive in that case.
    audio::SdlAudioOutput& attempt = *card;
    std::unique_ptr<audio::AudioOutput> owned = std::move(card);
    if (dsound_.StartOutput(owned)) return true;
    outputProblem_ = attempt.LastError().empty() ? "no audio device" : attempt.LastError();
  }
  // Without a sound card the sound plays into nothing, at its own pace, and the game runs on.
  std::unique_ptr<audio::AudioOutput> silent = std::make_unique<audio::NullAudioOutput>();
  (void)dsound_.StartOutput(silent);
  return true;
}

void SoundDevices::OpenCdAudio(kvr::ui::Hwnd mainWindow, const std::string& cdRoot) {
  CdMusic& music = TheCdMusic();
  // The drive gets its device and track folder before the CD is opened.
  music.cd.drive.Attach(&dsound_, cdRoot);
  (void)music.cd.Open(mainWindow);
  music.loop = true;
}

void SoundDevices::InitMixer(kvr::ui::Hwnd mainWindow, bool mixerOff) {
  // The setting is stored for other code too, and the levels below are set even when no control
  // was opened.
  TheMedia().mixerOff = mixerOff;
  if (!mixerOff) (void)TheMixerControls().Open(mainWindow);
  TheVolumeLevels().SetStartupValues();
}

void SoundDevices::StopStreams() {
  TheStreamSoundCommand().StopAll();
}

void SoundDevices::StopCd() {
  TheCdMusic().Stop();
}

void SoundDevices::CloseMixer() {
  TheMixerControls().Close();
}

void SoundDevices::Release() {
  // The CD drive was attached to dsound_, so it is closed before the device goes away.
  TheCdMusic().cd.Close();
  dsound_.Release();
}

void SoundDevices::PlayCdLoop(int32_t track) {
  CdAudio& cd = TheCdMusic().cd;
  if (cd.PlayLoop(track)) return;
  // The game goes on without the music; its maker learns which track and why.
  const std::string why =
      cd.IsOpen() ? cd.drive.Problem() : "the CD drive is not open (kvr.agi's cd setting is 0)";
  std::fprintf(stderr, "kvr: CD track %d is not played: %s\n", track,
               os::Cp932ToUtf8Lossy(why).c_str());
  std::fflush(stderr);
}

void SoundDevices::OnCdNotify(uint32_t deviceId) {
  CdMusic& music = TheCdMusic();
  // With the loop flag cleared, the end of a track is not passed on and nothing is started again
  // from here.
  if (music.loop) music.cd.OnNotify(deviceId);
}
