// The Vorbis module (VorbisModule.h) on libvorbisfile.
#include <vorbis/vorbisfile.h>

#include <memory>

#include "platform/audio/VorbisModule.h"
#include "platform/os/PlatformModule.h"

namespace audio {

// Completes the type that the module's users see only as an opaque pointer.
struct VorbisStream {
  OggVorbis_File file;
};

namespace {

// Read passes libvorbisfile's codes through unchanged, so the two constants must agree.
static_assert(VorbisModule::kHole == OV_HOLE);

VorbisStream* Open(const VorbisSource& source) {
  const ov_callbacks callbacks = {source.read, source.seek, source.close, source.tell};
  auto stream = std::make_unique<VorbisStream>();
  // On failure the unique_ptr frees the stream and libvorbisfile leaves the source open, so
  // closing it stays with the caller.
  if (ov_open_callbacks(source.source, &stream->file, nullptr, 0, callbacks) != 0) return nullptr;
  return stream.release();
}

void Close(VorbisStream* stream) {
  // Also calls the source's close callback, if it has one.
  ov_clear(&stream->file);
  delete stream;
}

int32_t Rate(VorbisStream* stream) {
  // -1 asks for the logical bitstream being decoded at the moment.
  const vorbis_info* info = ov_info(&stream->file, -1);
  return info != nullptr ? static_cast<int32_t>(info->rate) : 0;
}

int32_t Channels(VorbisStream* stream) {
  const vorbis_info* info = ov_info(&stream->file, -1);
  return info != nullptr ? info->channels : 0;
}

bool Rewind(VorbisStream* stream) {
  // Seeks to byte 0 of the physical stream.
  return ov_raw_seek(&stream->file, 0) == 0;
}

int64_t Frames(VorbisStream* stream) {
  return ov_pcm_total(&stream->file, -1);
}

long Read(VorbisStream* stream, char* out, int bytes) {
  constexpr int kLittleEndian = 0;
  constexpr int kWordBytes = 2;
  constexpr int kSigned = 1;
  int bitstream = 0;
  // One call may give fewer bytes than asked for, so callers loop until 0.
  return ov_read(&stream->file, out, bytes, kLittleEndian, kWordBytes, kSigned, &bitstream);
}

constexpr VorbisModule kModule{&Open, &Close, &Rate, &Channels, &Rewind, &Frames, &Read};

}  // namespace

}  // namespace audio

KVR_MODULE_ENTRY() {
  return &audio::kModule;
}
