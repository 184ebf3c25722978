#pragma once

#include <cstdint>
#include <deque>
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
// size, and sound conversion to 16-bit stereo at the mixer's rate. The file is read packet by
// packet ahead of what is shown: picture packets wait in a queue until their picture is wanted,
// while sound packets are decoded as soon as they are read, because a file may carry its sound
// well after the pictures of the same time (an MPEG program stream does). One thread at a time.
//
// Times are microseconds from the start of the earliest stream, so that pictures and sound keep
// the distance the file gives them; the decoded sound begins at time 0 (silence fills the time
// before the file's first sound, and any gap in it).
class MovieDecoder {
 public:
  enum class Picture { kReady, kNeedPackets, kEnd };

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens the file and reads until a picture or some sound decodes (the picture is kept for the
  // first NextPicture), so a file whose streams cannot be decoded fails here. `soundRate` is the
  // rate sound is converted to.
  [[nodiscard]] bool Open(const std::string& path, uint32_t soundRate, std::string* why);
  bool HasVideo() const { return video_ != nullptr; }
  bool HasAudio() const { return audio_ != nullptr; }
  int32_t Width() const;
  int32_t Height() const;

  // Reads the file's next packet. False at the end of the file (or at data the file cannot go
  // on from), after the sound decoder has given what it still held.
  bool ReadPacket();
  bool AtEnd() const { return fileEnded_; }
  // Picture packets read and not yet decoded.
  size_t QueuedPackets() const { return packets_.size(); }
  // Bytes held ahead of what is shown: queued picture packets and sound not yet taken.
  size_t QueuedBytes() const;

  // Decodes the next picture from the queued packets: kNeedPackets when the queue ran out
  // before the file's end, kEnd after the last picture.
  Picture NextPicture();
  // After kReady: the picture's time and the time it lasts until, in microseconds.
  int64_t PictureTime() const { return pictureTime_; }
  int64_t PictureEnd() const { return pictureEnd_; }
  // The picture converted to width × height 0xAARRGGBB pixels.
  void ConvertPicture(int32_t width, int32_t height, std::vector<uint32_t>& pixels);

  // Decoded sound not yet taken: interleaved stereo frames at the sound rate, in time order.
  size_t SoundFrames() const { return (sound_.size() - soundTaken_) / 2; }
  const int16_t* Sound() const { return sound_.data() + soundTaken_; }
  void TakeSound(size_t frames);
  // Drops the sound not yet taken (a movie played without sound).
  void DropSound() { TakeSound(SoundFrames()); }

  // Back to the start of the file.
  [[nodiscard]] bool Rewind();

 private:
  struct Stream;
  bool OpenStream(int type, std::unique_ptr<Stream>& out);
  bool Receive(Stream& stream);
  void DecodeSound(const AVPacket* packet);
  void AppendSound(const AVFrame& frame, int64_t time);
  bool ReadUntilDecoded();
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
