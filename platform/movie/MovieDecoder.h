#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace movie {

// The decoding side of a movie: demuxing, decoding, picture conversion to 32-bit pixels at any
// size, and sound conversion to 16-bit stereo at the mixer's rate. The file is read packet by
// packet ahead of what is shown: picture packets wait in a queue until their picture is wanted,
// while sound packets are decoded as soon as they are read, because a file may carry its sound
// well after the pictures of the same time (an MPEG program stream does). One thread at a time.
//
// Times are microseconds from the start of the earliest stream, so that pictures and sound keep
// the distance the file gives them; the decoded sound begins at time 0 (silence fills the time
// before the file's first sound, and any gap in it). A time is taken as the file gives it only
// within reach of what was read before it: a picture more than ten seconds away from the
// pictures before it (by its decoding time), or a gap in the sound that reaches more than a
// second beyond the furthest point read, is damage, and what follows it follows on directly.
// Pictures are given in the order they are shown, each after the one before it: one whose time
// is missing, not after the last one's, or more than ten seconds beyond its end, follows on at
// that end. A picture track whose pictures lie a second or more apart and run beyond the movie's
// limit has a damaged time scale, fitted to the length the file states; an MP4 edit list leaves
// out only the pictures whose times lie just outside the movie (a cut's lead-in). Nor does a movie
// run much beyond the length its file states in its headers (by a quarter of it, and at least two
// seconds): pictures and sound beyond that are left out. So no file makes a movie wait, or keep
// sound, much beyond what it holds.
//
// The sound is converted frame by frame with each frame's own layout, rate and sample format,
// which a file may change part-way; sound at a rate outside what a sound can have is left out.
// What a packet of sound becomes is converted a step at a time as it is wanted, so the sound held
// stays bounded whatever rate the file claims.
//
// The decoders are FFmpeg's, in a module of their own that is loaded by the first Create. They
// never open a file by name: they read a MovieSource, which the caller opened and checked, and
// nothing else. A file in a container the engine does not play, or one that names other files
// for its content, is refused with the reason ("not a container the engine plays (hls, ...)",
// "refers to another file, ...").
//
// Where a movie's bytes come from. Positions and sizes are 64-bit; one thread at a time.
class MovieSource {
 public:
  enum class Origin { kBegin, kCurrent, kEnd };
  virtual ~MovieSource() = default;
  // The bytes read into `buffer`: fewer than asked at the end, 0 there, -1 on an error.
  virtual int64_t Read(void* buffer, size_t size) = 0;
  // The new position from the start, or -1.
  virtual int64_t Seek(int64_t distance, Origin origin) = 0;
  // The size in bytes, or -1.
  virtual int64_t Size() const = 0;
  // The name the movie is known by: its reports and the guess of its type from its extension.
  virtual const std::string& Name() const = 0;
};

// A host file as a movie source, opened through the one door of host files: without waiting,
// and only when it is a regular file. Null, with why ("a FIFO, no regular file", "a folder", "No
// such file or directory"), when it cannot be opened; a special file is also named on stderr.
[[nodiscard]] std::unique_ptr<MovieSource> OpenMovieFile(const std::string& hostPath,
                                                         std::string* why);

class MovieDecoder {
 public:
  enum class Picture { kReady, kNeedPackets, kEnd };

  // A decoder, or null with why when the movie module cannot be loaded.
  static std::unique_ptr<MovieDecoder> Create(std::string* why);

  virtual ~MovieDecoder() = default;

  // Opens the movie and reads until a picture or some sound decodes (the picture is kept for
  // the first NextPicture), so a file whose streams cannot be decoded fails here. `soundRate` is
  // the rate sound is converted to. The decoder keeps the source until it is closed or opens
  // another.
  [[nodiscard]] virtual bool OpenSource(std::unique_ptr<MovieSource> source, uint32_t soundRate,
                                        std::string* why) = 0;
  // OpenSource of OpenMovieFile(hostPath).
  [[nodiscard]] bool Open(const std::string& hostPath, uint32_t soundRate, std::string* why);
  virtual bool HasVideo() const = 0;
  virtual bool HasAudio() const = 0;
  // Why the file's sound is left out, the movie playing without it (empty when it is not).
  virtual const std::string& SoundLeftOut() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  // Reads the file's next packet, or converts the next step of the sound read before while more
  // of it is held. False at the end of the file (or at data the file cannot go on from), once
  // all its sound has been given.
  virtual bool ReadPacket() = 0;
  // Whether ReadPacket has nothing more to give.
  virtual bool AtEnd() const = 0;
  // Picture packets read and not yet decoded.
  virtual size_t QueuedPackets() const = 0;
  // Bytes held ahead of what is shown: queued picture packets and sound not yet taken.
  virtual size_t QueuedBytes() const = 0;

  // Decodes the next picture from the queued packets: kNeedPackets when the queue ran out
  // before the file's end, kEnd after the last picture.
  virtual Picture NextPicture() = 0;
  // After kReady: the picture's time and the time it lasts until, in microseconds.
  virtual int64_t PictureTime() const = 0;
  virtual int64_t PictureEnd() const = 0;
  // Writes the picture converted to width × height 0xAARRGGBB pixels (alpha 255) into `pixels`,
  // rows `strideBytes` apart; every pixel is written (opaque black when the picture cannot be
  // converted).
  virtual void ConvertPicture(int32_t width, int32_t height, uint32_t* pixels,
                              int32_t strideBytes) = 0;

  // Decoded sound not yet taken, in frames of interleaved stereo at the sound rate, in time
  // order, with the silence of its gaps.
  virtual size_t SoundFrames() const = 0;
  // The first of those frames: how many lie in a row at `*samples` (at least one while
  // SoundFrames() is not 0).
  virtual size_t SoundRun(const int16_t** samples) const = 0;
  virtual void TakeSound(size_t frames) = 0;
  // Drops the sound not yet taken (a movie played without sound).
  void DropSound() { TakeSound(SoundFrames()); }

  // Back to the start of the file.
  [[nodiscard]] virtual bool Rewind() = 0;
};

// The movie module's table.
struct MovieModule {
  std::unique_ptr<MovieDecoder> (*newDecoder)();
};

}  // namespace movie
