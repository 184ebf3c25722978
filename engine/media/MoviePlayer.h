#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/movie/MoviePlayback.h"

namespace audio {
class MixerDevice;
}

// The movie player of the movie commands. A game picks one of three renderer types with its
// engine options (0 the classic renderer in a child window, 1 and 2 the windowless mixing
// renderers); here every type plays through the same decoder, shows its pictures over the game's
// picture at the video rectangle and plays its sound through the mixer, so the type only decides
// when the rectangle takes effect (the classic renderer takes it when it starts playing).
//
// Volume levels 0..127 map onto the sound's hundredths of a decibel through the graph volume
// table below; the level read back goes through its own formula.
class MoviePlayer {
 public:
  enum RendererType : int32_t { kClassic = 0, kMixing7 = 1, kMixing9 = 2 };

  // Level 0..127 to hundredths of a decibel, and back.
  static int32_t LevelToVolume(int32_t level);
  static int32_t VolumeToLevel(int32_t volume);

  // Where the sound and the pictures go (either may be null).
  void SetDevices(audio::MixerDevice* mixer, movie::PictureSink* pictures);

  // Closes, then selects a type; false (none selected) for an unknown type.
  bool Select(int32_t type);
  int32_t Selected() const;
  // Opens a file (host path) in the selected player; false with why.
  [[nodiscard]] bool Open(const std::string& hostPath, std::string* why);
  bool Play();
  bool Stop();
  bool Pause();
  void SetRect(const movie::ScreenRect& rect);
  // Takes the queued events (a completion stops and rewinds the movie) and answers the state:
  // 0 stopped, 1 paused, 2 running, -1 without a selected player.
  int32_t GetState();
  bool IsPlaying() { return GetState() == 2; }
  // The poll tick: the state is taken (which serves a completion); true while running.
  bool Update() { return IsPlaying(); }
  bool SetVolume(int32_t level);
  int32_t GetVolume();
  // No selection; the movie is closed.
  void Close();

  movie::MoviePlayback& Playback() { return playback_; }

 private:
  std::mutex mutex_;
  movie::MoviePlayback playback_;
  audio::MixerDevice* mixer_ = nullptr;
  movie::PictureSink* pictures_ = nullptr;
  int32_t selected_ = -1;
  movie::ScreenRect rect_;
};

MoviePlayer& TheMoviePlayer();
