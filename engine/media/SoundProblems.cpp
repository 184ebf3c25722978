#include "engine/media/SoundProblems.h"

#include "engine/media/MediaServices.h"
#include "engine/script/LoadProblem.h"
#include "pmx47/sound/MidiFile.h"
#include "pmx47/sound/OggSound.h"
#include "pmx47/sound/WaveFile.h"

namespace {

std::string OggProblem(const uint8_t* data, size_t size) {
  OggSound sound;
  sound.AttachSource(data, size);
  const bool opened = sound.OpenDecoder();
  sound.CloseDecoder();
  sound.DetachSource();
  return opened ? std::string() : "no Ogg Vorbis stream that the decoder opens";
}

std::string MidiProblem(const uint8_t* data, size_t size) {
  MidiFile song;
  std::string why;
  return song.Parse({data, size}, &why) ? std::string() : why;
}

// Sounds and streams are Ogg Vorbis by their name's ending, else WAV.
GameSystem::ContentCheck CheckFor(GameSystem::DataKind kind, const std::string& name) {
  if (kind == GameSystem::DataKind::kMidi) return &MidiProblem;
  if (GameSystem::IsOggName(name)) return &OggProblem;
  return &WaveFile::Problem;
}

}  // namespace

void PrintSoundLoadProblem(GameSystem::DataKind kind, const std::string& name) {
  const GameSystem* system = TheMedia().system;
  if (system == nullptr) return;
  PrintLoadProblem(*system, kind, name, CheckFor(kind, name));
}
