#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/movie/MovieDecoder.h"
#include "platform/movie/SoundQueue.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace movie {

class FfmpegSoundConverter;

// The movie decoder on FFmpeg's demuxers, decoders and converters (the movie module).
class FfmpegMovieDecoder final : public MovieDecoder {
 public:
  FfmpegMovieDecoder();
  ~FfmpegMovieDecoder() override;
  FfmpegMovieDecoder(const FfmpegMovieDecoder&) = delete;
  FfmpegMovieDecoder& operator=(const FfmpegMovieDecoder&) = delete;

  bool OpenSource(std::unique_ptr<MovieSource> source, uint32_t soundRate,
                  std::string* why) override;
  bool HasVideo() const override { return video_ != nullptr; }
  bool HasAudio() const override { return audio_ != nullptr; }
  const std::string& SoundLeftOut() const override { return soundLeftOut_; }
  int32_t Width() const override;
  int32_t Height() const override;
  bool ReadPacket() override;
  bool AtEnd() const override { return fileEnded_ && !soundHeld_; }
  size_t QueuedPackets() const override { return packets_.size(); }
  size_t QueuedBytes() const override;
  Picture NextPicture() override;
  int64_t PictureTime() const override { return pictureTime_; }
  int64_t PictureEnd() const override { return pictureEnd_; }
  void ConvertPicture(int32_t width, int32_t height, uint32_t* pixels,
                      int32_t strideBytes) override;
  size_t SoundFrames() const override { return static_cast<size_t>(sound_.Frames()); }
  size_t SoundRun(const int16_t** samples) const override { return sound_.Run(samples); }
  void TakeSound(size_t frames) override { sound_.Take(frames); }
  bool Rewind() override;

 private:
  struct Stream;
  [[nodiscard]] bool OpenFormat(std::string* why);
  [[nodiscard]] bool FindTrackLeftOut(bool* leftOut);
  bool OpenStream(int type, std::unique_ptr<Stream>& out);
  void MendTimeScale(Stream& stream) const;
  bool Receive(Stream& stream);
  void QueuePicturePacket();
  void MendPictureTime(AVPacket& packet);
  void KeepLeadInLeftOut(AVPacket& packet) const;
  int64_t ShownTime(int64_t time);
  void DecodeSound(const AVPacket* packet);
  void ConvertSound();
  void StartSound(const AVFrame& frame, int64_t time);
  uint64_t SoundRoom() const;
  bool SoundMayReach(int64_t frame) const;
  [[nodiscard]] bool OpenSound(std::string* why);
  bool ReadUntilDecoded();
  bool Scale(int32_t width, int32_t height, uint32_t* pixels, int32_t strideBytes);
  void ClearQueues();
  void Reset();

  uint32_t soundRate_ = 44100;
  // The library reads the file only through `io_`, over the source.
  std::unique_ptr<MovieSource> source_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<Stream> video_;
  std::unique_ptr<Stream> audio_;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  std::unique_ptr<FfmpegSoundConverter> converter_;
  std::string soundLeftOut_;
  // The first file a demuxer asked to open (and was refused), empty while none.
  std::string refusedOpen_;
  bool quickTime_ = false;  // the file is of the QuickTime and MP4 family
  bool fileEnded_ = false;
  // The sound decoder may hold more of what it was given than has been converted.
  bool soundHeld_ = false;
  bool held_ = false;  // a picture decoded by Open, not yet handed out
  int64_t pictureTime_ = 0;
  int64_t pictureEnd_ = 0;
  std::deque<AVPacket*> packets_;
  size_t packetBytes_ = 0;
  SoundQueue sound_;
  uint64_t soundEnd_ = 0;  // frames decoded since the start, silence included
  // The length the movie's file states, and the latest time the movie may reach, a little beyond
  // it, in microseconds (INT64_MAX: it states none).
  int64_t statedLength_ = INT64_MAX;
  int64_t limit_ = INT64_MAX;
  // The time of the furthest picture packet read, in microseconds, and what the picture
  // packets' times are moved by to mend the damage found in them (in the stream's time base).
  int64_t pictureReach_ = 0;
  int64_t pictureShift_ = 0;
  // The time of the last picture given and its end, and what the times of the pictures given
  // are moved by, in microseconds (ShownTime). The first picture is shown at 0 or later.
  int64_t lastShown_ = -1;
  int64_t shownEnd_ = 0;
  int64_t shownShift_ = 0;
};

}  // namespace movie
