#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

// An open Ogg Vorbis decoder (libvorbisfile's), known only to the Vorbis module.
struct VorbisStream;

// Where a decoder reads its encoded bytes: libvorbisfile's four callbacks on `source`.
struct VorbisSource {
  size_t (*read)(void* destination, size_t size, size_t count, void* source);
  int (*seek)(void* source, int64_t offset, int origin);
  int (*close)(void* source);
  long (*tell)(void* source);
  void* source;
};

// The Vorbis module's table: libvorbisfile (with libvorbis and libogg) in a module of its own that
// the first Ogg Vorbis sound loads, so that a start that plays none never maps them.
struct VorbisModule {
  // What `read` answers on a hole in the data (a lost page); decoding may go on after it.
  static constexpr long kHole = -3;

  // A decoder over the source, or null when its bytes are no Ogg Vorbis stream.
  VorbisStream* (*open)(const VorbisSource& source);
  void (*close)(VorbisStream* stream);
  // The stream's rate and channels; 0 when it cannot tell.
  int32_t (*rate)(VorbisStream* stream);
  int32_t (*channels)(VorbisStream* stream);
  // Back to the start of the data; false when it cannot seek.
  bool (*rewind)(VorbisStream* stream);
  // Frames in the whole stream as its pages tell; negative when they do not.
  int64_t (*frames)(VorbisStream* stream);
  // Decodes 16-bit signed little-endian frames into out: the bytes written, 0 at the end, kHole
  // or another negative value on damaged data.
  long (*read)(VorbisStream* stream, char* out, int bytes);
};

}  // namespace audio
