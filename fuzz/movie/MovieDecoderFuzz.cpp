// A movie file read by the movie decoder as the playback reads it: packet by packet, each picture
// decoded and converted small, the sound taken as it comes. The seeds' FLV tags carry each
// packet's time in plain bytes, so the fuzzer soon reaches damaged times. However damaged they
// are, the movie may not last longer than its packets can carry: a picture lies at most ten
// seconds beyond the pictures before it, and a gap in the sound at most a second beyond them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/base/FuzzInputFile.h"
#include "platform/movie/MovieDecoder.h"

namespace {

constexpr uint32_t kRate = 22050;
// What one packet may add to the movie's length: a picture's distance from the pictures before
// it and how long it lasts, or a gap in the sound and what one packet decodes to. Every packet
// takes at least a byte of the file.
constexpr int64_t kMostMicrosecondsAByte = 15000000;
constexpr int kMostSteps = 1 << 16;

// Aborts (a finding) when the movie has grown longer than the file can carry.
void CheckLength(int64_t microseconds, size_t fileBytes) {
  if (microseconds > kMostMicrosecondsAByte * static_cast<int64_t>(fileBytes + 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<movie::MovieDecoder> decoder = movie::MovieDecoder::Create(nullptr);
  if (!decoder || !WriteFuzzInput(data, size)) return 0;
  if (!decoder->Open(FuzzInputPath(), kRate, nullptr)) return 0;
  uint64_t soundFrames = 0;
  int64_t picturesEnd = 0;
  std::vector<uint32_t> pixels(16 * 12);
  for (int step = 0; step < kMostSteps; ++step) {
    soundFrames += decoder->SoundFrames();
    decoder->DropSound();
    CheckLength(static_cast<int64_t>(soundFrames * 1000000 / kRate), size);
    const movie::MovieDecoder::Picture picture = decoder->NextPicture();
    if (picture == movie::MovieDecoder::Picture::kReady) {
      picturesEnd = std::max(picturesEnd, decoder->PictureEnd());
      CheckLength(picturesEnd, size);
      decoder->ConvertPicture(16, 12, pixels.data(), 16 * 4);
      continue;
    }
    if (!decoder->ReadPacket() && picture == movie::MovieDecoder::Picture::kEnd) break;
  }
  return 0;
}
