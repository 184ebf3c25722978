/*
 * Chooses a check for a refused sound, stream or song and has PrintLoadProblem report with it.
 * CheckFor goes by the kind of data first and by the name second. The Ogg and MIDI checks return
 * an empty string when they find nothing wrong, else the reason as text.
 */
#include "engine/media/SoundProblems.h"

#include "engine/media/MediaServices.h"
#include "engine/media/StreamSoundSlot.h"
#include "engine/script/LoadProblem.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/MidiFile.h"
#include "pmx47/sound/OggSound.h"
#include "pmx47/sound/WaveFile.h"

namespace {

std::string OggProblem(const uint8_t* data, size_t size) {
  OggSound sound;
  sound.AttachSource(data, size);
  const bool opened = sound.OpenDecoder();
  // Both calls run after a failed open too; the outcome is kept in a local because it picks the
  // text below.
  sound.CloseDecoder();
  sound.DetachSource();
  return opened ? std::string() : "no Ogg Vorbis stream that the decoder opens";
}

std::string MidiProblem(const uint8_t* data, size_t size) {
  MidiFile song;
  std::string why;
  return song.Parse({data, size}, &why) ? std::string() : why;
}

std::string WaveStreamProblem(const uint8_t* data, size_t size) {
  return WaveFile::StreamProblem(data, size, DSound::kMinStreamBytes);
}

// A stream's name says its kind, by an ending in lower case; a name of no kind is not opened.
GameSystem::ContentCheck StreamCheckFor(const std::string& name) {
  switch (StreamSoundSlot::KindOf(name)) {
    case StreamSoundSlot::Kind::kWave:
      return &WaveStreamProblem;
    case StreamSoundSlot::Kind::kOgg:
      return &OggProblem;
    case StreamSoundSlot::Kind::kNone:
      break;
  }
  const std::string ending = StreamSoundSlot::Ending(name);
  const std::string why = "stream names end in \".wav\" or \".ogg\" in lower case; this one " +
                          (ending.empty() ? "has no ending" : "ends in \"" + ending + "\"");
  // The text is captured by value because the check outlives this function's locals. The file's
  // bytes are ignored: for "song.OGG" the reason is that the name ends in ".OGG".
  return [why](const uint8_t*, size_t) { return why; };
}

// Sounds are Ogg Vorbis by their name's ending in any case, else WAV.
GameSystem::ContentCheck CheckFor(GameSystem::DataKind kind, const std::string& name) {
  if (kind == GameSystem::DataKind::kMidi) return &MidiProblem;
  // Tested before IsOggName, since stream endings must match in lower case.
  if (kind == GameSystem::DataKind::kStreams) return StreamCheckFor(name);
  if (GameSystem::IsOggName(name)) return &OggProblem;
  return &WaveFile::Problem;
}

}  // namespace

void PrintSoundLoadProblem(GameSystem::DataKind kind, const std::string& name) {
  const GameSystem* system = TheMedia().system;
  if (system == nullptr) return;
  PrintLoadProblem(*system, kind, name, CheckFor(kind, name));
}
