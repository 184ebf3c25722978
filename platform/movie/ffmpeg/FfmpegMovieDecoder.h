#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace movie {

// The movie decoder on FFmpeg's demuxers, decoders and converters (the movie module).
class FfmpegMovieDecoder final : public MovieDecoder {
 public:
  FfmpegMovieDecoder();
  ~FfmpegMovieDecoder() override;
  FfmpegMovieDecoder(const FfmpegMovieDecoder&) = delete;
  FfmpegMovieDecoder& operator=(const FfmpegMovieDecoder&) = delete;

  bool Open(const std::string& path, uint32_t soundRate, std::string* why) override;
  bool HasVideo() const override { return video_ != nullptr; }
  bool HasAudio() const override { return audio_ != nullptr; }
  int32_t Width() const override;
  int32_t Height() const override;
  bool ReadPacket() override;
  bool AtEnd() const override { return fileEnded_; }
  size_t QueuedPackets() const override { return packets_.size(); }
  size_t QueuedBytes() const override;
  Picture NextPicture() override;
  int64_t PictureTime() const override { return pictureTime_; }
  int64_t PictureEnd() const override { return pictureEnd_; }
  void ConvertPicture(int32_t width, int32_t height, uint32_t* pixels,
                      int32_t strideBytes) override;
  size_t SoundFrames() const override { return (sound_.size() - soundTaken_) / 2; }
  const int16_t* Sound() const override { return sound_.data() + soundTaken_; }
  void TakeSound(size_t frames) override;
  bool Rewind() override;

 private:
  struct Stream;
  bool OpenStream(int type, std::unique_ptr<Stream>& out);
  bool Receive(Stream& stream);
  void DecodeSound(const AVPacket* packet);
  void AppendSound(const AVFrame& frame, int64_t time);
  bool ReadUntilDecoded();
  bool Scale(int32_t width, int32_t height, uint32_t* pixels, int32_t strideBytes);
  void ClearQueues();
  void Reset();

  std::string path_;
  uint32_t soundRate_ = 44100;
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<Stream> video_;
  std::unique_ptr<Stream> audio_;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  SwrContext* resample_ = nullptr;
  bool fileEnded_ = false;
  bool held_ = false;  // a picture decoded by Open, not yet handed out
  int64_t pictureTime_ = 0;
  int64_t pictureEnd_ = 0;
  std::deque<AVPacket*> packets_;
  size_t packetBytes_ = 0;
  std::vector<int16_t> sound_;
  size_t soundTaken_ = 0;     // samples of sound_ already taken
  uint64_t soundFrames_ = 0;  // frames decoded since the start, silence included
};

}  // namespace movie
