#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvr::tools {

// Writers of the sound files games use: RIFF WAV images of PCM data and Ogg Vorbis images
// encoded from 16-bit frames. The demo's sound tool and the tests make their sounds with them.
class SoundFiles {
 public:
  // "RIFF", "WAVE", a 16-byte "fmt " chunk and the "data" chunk with the bytes as given.
  static std::vector<uint8_t> Wave(uint32_t rate, uint16_t bits, uint16_t channels,
                                   const void* data, size_t bytes);
  static std::vector<uint8_t> Wave16(uint32_t rate, uint16_t channels,
                                     const std::vector<int16_t>& samples);
  // The same with an extensible format record (40 bytes) whose sub-format is the GUID of the
  // format tag `subFormat` (1 for PCM).
  static std::vector<uint8_t> WaveExtensible(uint32_t rate, uint16_t bits, uint16_t channels,
                                             uint16_t subFormat, const void* data, size_t bytes);
  // Interleaved 16-bit frames encoded at a variable-bit-rate quality (-0.1 .. 1.0); empty when
  // the encoder refuses the format.
  static std::vector<uint8_t> OggVorbis(uint32_t rate, uint16_t channels,
                                        const std::vector<int16_t>& samples, float quality = 0.4f);
};

}  // namespace kvr::tools
