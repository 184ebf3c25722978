#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace movie {

// The FFmpeg side of a movie: demuxing, decoding, picture conversion to 32-bit pixels at any
// size, and sound conversion to 16-bit stereo at the mixer's rate. One thread at a time.
class MovieDecoder {
 public:
  enum class Item { kPicture, kSound, kEnd };

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens the file and decodes its first picture or sound (kept for the first Next), so a file
  // whose streams cannot be decoded fails here. `soundRate` is the rate sound is converted to.
  [[nodiscard]] bool Open(const std::string& path, uint32_t soundRate, std::string* why);
  bool HasVideo() const { return video_ != nullptr; }
  bool HasAudio() const { return audio_ != nullptr; }
  int32_t Width() const;
  int32_t Height() const;

  // Decodes up to the next picture or piece of sound; kEnd at the end of the file (or at data
  // the file cannot go on from).
  Item Next();
  // After kPicture: its time in microseconds from the start, and its pixels converted to
  // width × height 0xAARRGGBB pixels.
  int64_t PictureTime() const { return pictureTime_; }
  void ConvertPicture(int32_t width, int32_t height, std::vector<uint32_t>& pixels);
  // After kSound: interleaved stereo samples at the sound rate, and their start time.
  const std::vector<int16_t>& Sound() const { return sound_; }
  int64_t SoundTime() const { return soundTime_; }
  // Back to the first picture and sound.
  [[nodiscard]] bool Rewind();

 private:
  struct Stream;
  bool OpenStream(int type, std::unique_ptr<Stream>& out);
  bool Receive(Stream& stream);
  void ConvertSound();
  void Reset();

  std::string path_;
  uint32_t soundRate_ = 44100;
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<Stream> video_;
  std::unique_ptr<Stream> audio_;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  SwrContext* resample_ = nullptr;
  bool draining_ = false;
  bool pending_ = false;
  Item pendingItem_ = Item::kEnd;
  int64_t pictureTime_ = 0;
  int64_t soundTime_ = 0;
  std::vector<int16_t> sound_;
};

}  // namespace movie
