#pragma once

#include <cstdint>

struct LoadRequest;
class Texture;
class GdiSprite;
class Sound;
class DWaveStream;
class OggStream;
class MidiPlayer;

// The devices that turn a data file into an object. GameSystem decides where a file lies and
// hands each device a LoadRequest: a plain file path with an empty archive, or an entry name
// inside the archive. The device loads the bytes as File::Load does, unpacking "ZLC3" data, and
// answers true when the object was made. The graphics and sound devices implement these.

class TextureLoader {
 public:
  virtual ~TextureLoader() = default;
  // pool and usage pass through to the texture creation unchanged.
  virtual bool LoadTexture(Texture& texture, const LoadRequest& request, uint32_t pool,
                           uint32_t usage) = 0;
};

class GdiImageLoader {
 public:
  virtual ~GdiImageLoader() = default;
  virtual bool LoadSprite(GdiSprite& sprite, const LoadRequest& request) = 0;
};

class SoundLoader {
 public:
  virtual ~SoundLoader() = default;
  virtual bool LoadWave(Sound& sound, const LoadRequest& request) = 0;
  virtual bool LoadOgg(Sound& sound, const LoadRequest& request) = 0;
  virtual bool LoadWaveStream(DWaveStream& stream, const LoadRequest& request) = 0;
  virtual bool LoadOggStream(OggStream& stream, const LoadRequest& request) = 0;
};

class MidiLoader {
 public:
  virtual ~MidiLoader() = default;
  virtual bool LoadMidi(MidiPlayer& player, const LoadRequest& request) = 0;
};

// The devices GameSystem hands loads to; a missing device fails its loads.
struct DeviceLoaders {
  TextureLoader* textures = nullptr;
  GdiImageLoader* gdiImages = nullptr;
  SoundLoader* sounds = nullptr;
  MidiLoader* midi = nullptr;
};
