#include "platform/movie/ffmpeg/FfmpegMovieDecoder.h"

#include "platform/movie/ffmpeg/FfmpegSoundConverter.h"
#include "platform/os/PlatformModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace movie {

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};
constexpr int64_t kSecond = 1000000;  // microseconds
// Sound that starts this much later than the sound before it ends is a gap, filled with
// silence; closer than that it follows on directly.
constexpr int64_t kSoundGapMicroseconds = 20000;
// How far a gap in the sound may reach beyond the furthest point of the movie read so far.
constexpr int64_t kMostSoundLead = 1000000;
// How far a picture may lie from the furthest picture before it, and how long one may last: a
// still held longer than a scene would be is not a movie's.
constexpr int64_t kMostPictureGap = 10000000;
// How far before a movie's start, or beyond its stated length, the pictures an MP4 file's edit
// list leaves out may lie: those decoded only to lead into a cut's first picture lie a key
// picture's distance before it at most. Farther, a picture's time is damaged, and it is shown.
constexpr int64_t kMostLeadIn = 60000000;
// How far a movie may run beyond the length its file states, at least: the stated lengths are
// rounded, and tools that cut or join files leave some of them short. Longer movies get a
// quarter of their length.
constexpr int64_t kLengthMargin = 2000000;
// The most sound frames converted in one step: a frame that claims a low rate becomes many
// times its own length, and is converted a step at a time as the sound is wanted.
constexpr size_t kSoundStep = 16384;

// a + b and a - b held within the range of times instead of overflowing: damaged times reach
// its ends.
int64_t AddTimes(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum) && sum != AV_NOPTS_VALUE) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN + 1;
}
int64_t SubtractTimes(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference) && difference != AV_NOPTS_VALUE) {
    return difference;
  }
  return b < 0 ? INT64_MAX : INT64_MIN + 1;
}

// How much of the file the library reads at a time.
constexpr int kReadSize = 64 * 1024;

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  const int64_t got = static_cast<MovieSource*>(opaque)->Read(buffer, static_cast<size_t>(size));
  if (got < 0) return AVERROR(EIO);
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<MovieSource*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return source->Size() < 0 ? AVERROR(ENOSYS) : source->Size();
    case SEEK_SET:
      return source->Seek(offset, MovieSource::Origin::kBegin);
    case SEEK_CUR:
      return source->Seek(offset, MovieSource::Origin::kCurrent);
    case SEEK_END:
      return source->Seek(offset, MovieSource::Origin::kEnd);
    default:
      return AVERROR(EINVAL);
  }
}

// The containers the engine plays, as FFmpeg's demuxers name them: AVI, ASF (WMV), FLV, MPEG
// program and transport streams, MPEG-1 and MPEG-2 video alone, the QuickTime and MP4 family,
// Matroska and WebM, Ogg, and WAV for a movie of sound alone. None of their demuxers opens
// another file, but for a QuickTime or MP4 track whose data lies in one.
constexpr const char* kPlayedContainers = "avi,asf,flv,mpeg,mpegts,mpegvideo,mov,matroska,ogg,wav";
constexpr const char* kQuickTime = "mov";

std::string Described(const AVInputFormat& container) {
  const std::string name = container.name;
  return container.long_name != nullptr ? name + ", " + container.long_name : name;
}

// The reason a file that names another is refused. The name comes from the file: it is shown in
// printable ASCII (other bytes as '?'), and cut short.
std::string RefersTo(const std::string& name) {
  constexpr size_t kMostShown = 200;
  std::string shown = name.substr(0, kMostShown);
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  if (name.size() > kMostShown) shown += "...";
  return "refers to another file, \"" + shown + "\", which the engine does not open";
}
// The reason when the demuxer left out a track whose data lies in a file it did not name.
constexpr const char* kTrackElsewhere =
    "a track's data lies in another file, which the engine does not open";

// The demuxers' way to open files: every one is refused (the movie's own comes through the I/O
// context), and the first one asked for is kept in the string at the context's opaque pointer.
int RefuseOpen(AVFormatContext* format, AVIOContext** io, const char* url, int /*flags*/,
               AVDictionary** /*options*/) {
  auto* refused = static_cast<std::string*>(format->opaque);
  if (refused != nullptr && refused->empty()) *refused = url != nullptr ? url : "";
  *io = nullptr;
  return AVERROR(EPERM);
}

// The length a movie's file states in its headers, in microseconds (INT64_MAX: none). A length
// guessed from the bit rate, or from the times at the two ends of the file (a file joined from
// several restarts its times at each join), is not stated.
int64_t StatedLength(const AVFormatContext& format) {
  if (format.duration == AV_NOPTS_VALUE || format.duration <= 0 ||
      format.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) {
    return INT64_MAX;
  }
  return av_rescale_q(format.duration, AV_TIME_BASE_Q, kMicroseconds);
}

// The latest time a movie of a stated length may reach: a little beyond it.
int64_t LimitOf(int64_t length) {
  if (length == INT64_MAX) return INT64_MAX;
  return AddTimes(length, std::max(kLengthMargin, length / 4));
}

}  // namespace

struct FfmpegMovieDecoder::Stream {
  int index = -1;
  AVCodecContext* codec = nullptr;
  AVRational timeBase{1, 1};
  int64_t origin = 0;             // the movie's start in this stream's time base
  int64_t frameMicroseconds = 0;  // how long a picture lasts when its packet does not say
  bool lengthsDamaged = false;    // the packets' durations are not to be believed
  bool draining = false;
  bool ended = false;
  // The stream's last decoded frame: a picture stays there until it has been shown, while the
  // sound decodes on.
  AVFrame* frame = av_frame_alloc();
  ~Stream() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
  }

  // A time of the stream in microseconds from the movie's start.
  int64_t Microseconds(int64_t stamp) const { return Span(SubtractTimes(stamp, origin)); }
  // A span of the stream's ticks in microseconds.
  int64_t Span(int64_t ticks) const { return av_rescale_q(ticks, timeBase, kMicroseconds); }
  // The frame's time, AV_NOPTS_VALUE when it has none.
  int64_t FrameMicroseconds() const {
    const int64_t stamp = frame->best_effort_timestamp;
    return stamp == AV_NOPTS_VALUE ? stamp : Microseconds(stamp);
  }
  // How long a picture lasts, from its packet's duration (0: not given) or the frame rate.
  int64_t PictureLength(int64_t duration) const {
    const int64_t lasts = duration > 0 && !lengthsDamaged
                              ? av_rescale_q(duration, timeBase, kMicroseconds)
                              : frameMicroseconds;
    return std::clamp<int64_t>(lasts, 0, kMostPictureGap);
  }
  void Restart() {
    avcodec_flush_buffers(codec);
    draining = ended = false;
  }
};

FfmpegMovieDecoder::FfmpegMovieDecoder() = default;

FfmpegMovieDecoder::~FfmpegMovieDecoder() {
  Reset();
}

void FfmpegMovieDecoder::ClearQueues() {
  for (AVPacket* packet : packets_) av_packet_free(&packet);
  packets_.clear();
  packetBytes_ = 0;
  sound_.Clear();
  soundHeld_ = false;
  soundEnd_ = 0;
  pictureReach_ = 0;
  pictureShift_ = 0;
  lastShown_ = -1;
  shownEnd_ = 0;
  shownShift_ = 0;
  held_ = false;
  fileEnded_ = false;
}

void FfmpegMovieDecoder::Reset() {
  ClearQueues();
  video_.reset();
  audio_.reset();
  avformat_close_input(&format_);
  if (io_ != nullptr) av_freep(&io_->buffer);
  avio_context_free(&io_);
  av_packet_free(&packet_);
  sws_freeContext(scale_);
  scale_ = nullptr;
  converter_.reset();
  soundLeftOut_.clear();
  refusedOpen_.clear();
  quickTime_ = false;
  statedLength_ = INT64_MAX;
  limit_ = INT64_MAX;
}

int32_t FfmpegMovieDecoder::Width() const {
  return video_ ? video_->codec->width : 0;
}

int32_t FfmpegMovieDecoder::Height() const {
  return video_ ? video_->codec->height : 0;
}

size_t FfmpegMovieDecoder::QueuedBytes() const {
  return packetBytes_ + sound_.Bytes();
}

bool FfmpegMovieDecoder::OpenStream(int type, std::unique_ptr<Stream>& out) {
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format_, static_cast<AVMediaType>(type), -1, -1, &codec, 0);
  if (index < 0 || codec == nullptr) return true;  // the file has no such stream
  auto stream = std::make_unique<Stream>();
  stream->index = index;
  AVStream* source = format_->streams[index];
  stream->codec = avcodec_alloc_context3(codec);
  if (stream->codec == nullptr || stream->frame == nullptr ||
      avcodec_parameters_to_context(stream->codec, source->codecpar) < 0) {
    return false;
  }
  stream->codec->thread_count = 1;
  if (avcodec_open2(stream->codec, codec, nullptr) < 0) return false;
  stream->timeBase = source->time_base;
  const AVRational rate = source->avg_frame_rate;
  if (rate.num > 0 && rate.den > 0)
    stream->frameMicroseconds = av_rescale(1000000, rate.den, rate.num);
  out = std::move(stream);
  return true;
}

// A track whose pictures lie a second or more apart on average, and which runs beyond the movie's
// limit by its own time scale, has a damaged time scale (one the library cannot use becomes a
// second a tick): its ticks are taken to be as long as makes it the length its file states for
// the movie, so its pictures keep their distances, and each picture lasts an equal share of it.
// The track's average picture rate is the library's count of its pictures over the sum of their
// durations.
void FfmpegMovieDecoder::MendTimeScale(Stream& stream) const {
  const AVStream& track = *format_->streams[stream.index];
  const AVRational rate = track.avg_frame_rate;
  if (limit_ == INT64_MAX || track.nb_frames <= 0 || rate.num <= 0 || rate.den <= 0) return;
  const int64_t pictureLength = av_rescale(kSecond, rate.den, rate.num);
  int64_t length = 0;
  if (pictureLength < kSecond ||
      (!__builtin_mul_overflow(pictureLength, track.nb_frames, &length) && length <= limit_)) {
    return;
  }
  const AVRational ticksPerPicture = av_inv_q(av_mul_q(rate, stream.timeBase));
  if (ticksPerPicture.num <= 0 || ticksPerPicture.den <= 0) return;
  const double tickSeconds = static_cast<double>(statedLength_) / kSecond /
                             static_cast<double>(track.nb_frames) / av_q2d(ticksPerPicture);
  const AVRational tick = av_d2q(tickSeconds, INT_MAX);
  if (tick.num <= 0 || tick.den <= 0) return;
  stream.timeBase = tick;
  stream.frameMicroseconds = statedLength_ / track.nb_frames;
  stream.lengthsDamaged = true;
}

// The library reads the source through an I/O context of ours, so it never opens a file by
// name: the file was opened, and found to be a regular file, by whoever made the source. What a
// file names beyond itself is never opened: a container the engine does not play (a playlist, a
// list of files, a sequence of numbered pictures) is refused before its demuxer reads it, and
// every file a demuxer would open is refused, as is every protocol, in nested demuxers as well.
// The QuickTime and MP4 demuxer is let ask for the file each track's data reference names,
// whatever the form of its name, so that the name it asks for is the reason the movie is refused
// (by default it leaves such a track out without a word, and the movie would play without it).
bool FfmpegMovieDecoder::OpenFormat(std::string* why) {
  *why = "the file cannot be opened as a movie";
  auto* buffer = static_cast<uint8_t*>(av_malloc(kReadSize));
  if (buffer == nullptr) return false;
  io_ = avio_alloc_context(buffer, kReadSize, 0, source_.get(), &ReadSource, nullptr, &SeekSource);
  if (io_ == nullptr) {
    av_free(buffer);
    return false;
  }
  // The name only helps the guess of the file's type.
  const char* name = source_->Name().c_str();
  const AVInputFormat* container = nullptr;
  if (av_probe_input_buffer2(io_, &container, name, nullptr, 0, 0) < 0 || container == nullptr) {
    return false;
  }
  if (av_match_list(container->name, kPlayedContainers, ',') <= 0) {
    *why = "not a container the engine plays (" + Described(*container) + ")";
    return false;
  }
  quickTime_ = av_match_list(container->name, kQuickTime, ',') > 0;
  format_ = avformat_alloc_context();
  if (format_ == nullptr) return false;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = &RefuseOpen;
  format_->opaque = &refusedOpen_;
  format_->format_whitelist = av_strdup(kPlayedContainers);
  format_->protocol_whitelist = av_strdup("");
  if (format_->format_whitelist == nullptr || format_->protocol_whitelist == nullptr) return false;
  AVDictionary* options = nullptr;
  if (quickTime_) {
    (void)av_dict_set(&options, "enable_drefs", "1", 0);
    (void)av_dict_set(&options, "use_absolute_path", "1", 0);
  }
  // On a failure the context is freed.
  const int opened = avformat_open_input(&format_, name, container, &options);
  av_dict_free(&options);
  if (opened < 0) {
    if (!refusedOpen_.empty()) *why = RefersTo(refusedOpen_);
    return false;
  }
  return true;
}

// A QuickTime or MP4 file lists every track's samples in its headers, and the demuxer reads a
// track from the file its data reference names. A reference whose name the demuxer cannot make
// (it asks for no file) leaves the track out: its samples are listed, but the demuxer passes
// over them without a read, and the movie would play without its pictures or its sound. Each
// listed track is taken back to its first sample and asked for it alone, the other tracks set
// aside (the demuxer passes over their samples without reading them either): the end of the
// file, come to without a read or a seek, is a track left out. (A sample beyond the end of a cut
// file is sought.) The movie is then put back at its start as Rewind puts it, or at the first
// sample of a track that lists some; false when it cannot be.
bool FfmpegMovieDecoder::FindTrackLeftOut(bool* leftOut) {
  *leftOut = false;
  const auto toFirstSample = [this](unsigned track) {
    const AVIndexEntry* first = avformat_index_get_entry(format_->streams[track], 0);
    return first != nullptr && av_seek_frame(format_, static_cast<int>(track), first->timestamp,
                                             AVSEEK_FLAG_BACKWARD) >= 0;
  };
  const unsigned count = format_->nb_streams;
  std::vector<AVDiscard> kept(count);
  for (unsigned i = 0; i < count; ++i) kept[i] = format_->streams[i]->discard;
  std::optional<unsigned> asked;
  bool sought = true;
  for (unsigned i = 0; i < count && sought && !*leftOut; ++i) {
    if (kept[i] == AVDISCARD_ALL || avformat_index_get_entries_count(format_->streams[i]) <= 0) {
      continue;
    }
    for (unsigned j = 0; j < count; ++j) {
      format_->streams[j]->discard = j == i ? kept[j] : AVDISCARD_ALL;
    }
    if (!asked) asked = i;
    sought = toFirstSample(i);
    if (!sought) break;
    const int64_t at = avio_tell(io_);
    const int got = av_read_frame(format_, packet_);
    av_packet_unref(packet_);
    *leftOut = got == AVERROR_EOF && avio_tell(io_) == at;
  }
  for (unsigned i = 0; i < count; ++i) format_->streams[i]->discard = kept[i];
  // Nothing read: the demuxer is still where it started.
  if (!asked) return true;
  return sought &&
         (av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0 || toFirstSample(*asked));
}

bool FfmpegMovieDecoder::OpenSource(std::unique_ptr<MovieSource> source, uint32_t soundRate,
                                    std::string* why) {
  Reset();
  // The library's own messages would reach the player's terminal; failures are reported here.
  av_log_set_level(AV_LOG_QUIET);
  // A file a demuxer tried to open is the reason whatever came of it.
  const auto fail = [this, why](const std::string& reason) {
    if (why != nullptr) *why = refusedOpen_.empty() ? reason : RefersTo(refusedOpen_);
    Reset();
    source_.reset();
    return false;
  };
  source_ = std::move(source);
  soundRate_ = soundRate;
  if (source_ == nullptr || source_->Seek(0, MovieSource::Origin::kBegin) != 0) {
    return fail("the file cannot be opened as a movie");
  }
  std::string formatFault;
  if (!OpenFormat(&formatFault)) return fail(formatFault);
  // A file the demuxer asked for is the reason, and nothing more is read.
  if (!refusedOpen_.empty()) return fail({});
  packet_ = av_packet_alloc();
  if (packet_ == nullptr) return fail("the file cannot be opened as a movie");
  if (quickTime_) {
    bool leftOut = false;
    if (!FindTrackLeftOut(&leftOut)) return fail("the movie cannot be read from its start");
    if (leftOut) return fail(kTrackElsewhere);
  }
  if (avformat_find_stream_info(format_, nullptr) < 0)
    return fail("the movie's streams are unknown");
  if (!OpenStream(AVMEDIA_TYPE_VIDEO, video_) || !OpenStream(AVMEDIA_TYPE_AUDIO, audio_)) {
    return fail("a decoder for the movie cannot be opened");
  }
  if (!video_ && !audio_) return fail("the file has neither pictures nor sound");
  std::string soundFault;
  if (!OpenSound(&soundFault)) return fail(soundFault);
  statedLength_ = StatedLength(*format_);
  limit_ = LimitOf(statedLength_);
  if (video_) MendTimeScale(*video_);
  // The movie starts with its earliest stream.
  int64_t start = INT64_MAX;
  for (const Stream* stream : {video_.get(), audio_.get()}) {
    if (stream == nullptr) continue;
    const int64_t first = format_->streams[stream->index]->start_time;
    if (first != AV_NOPTS_VALUE)
      start = std::min(start, av_rescale_q(first, stream->timeBase, kMicroseconds));
  }
  if (start == INT64_MAX) start = 0;
  for (Stream* stream : {video_.get(), audio_.get()}) {
    if (stream != nullptr) stream->origin = av_rescale_q(start, kMicroseconds, stream->timeBase);
  }
  if (!ReadUntilDecoded()) return fail("nothing in the movie can be decoded");
  if (!refusedOpen_.empty()) return fail({});
  return true;
}

// Sound that no sound can be (its rate, its channels or its format) is left out as the file
// describes it: the pictures play without it, as a player expects of a movie whose sound track
// alone is damaged; a file of sound alone fails, with the reason.
bool FfmpegMovieDecoder::OpenSound(std::string* why) {
  if (!audio_) return true;
  const AVCodecContext& codec = *audio_->codec;
  soundLeftOut_ =
      FfmpegSoundConverter::Unplayable(codec.sample_rate, codec.ch_layout, codec.sample_fmt);
  if (soundLeftOut_.empty()) {
    converter_ = std::make_unique<FfmpegSoundConverter>(soundRate_);
    return true;
  }
  audio_.reset();
  *why = soundLeftOut_;
  return video_ != nullptr;
}

// The first picture or sound proves that the streams decode.
bool FfmpegMovieDecoder::ReadUntilDecoded() {
  for (;;) {
    if (video_ && NextPicture() == Picture::kReady) {
      held_ = true;
      return true;
    }
    if (SoundFrames() > 0) return true;
    if (AtEnd() && (!video_ || video_->ended)) return false;
    (void)ReadPacket();
  }
}

bool FfmpegMovieDecoder::Receive(Stream& stream) {
  if (stream.ended) return false;
  const int got = avcodec_receive_frame(stream.codec, stream.frame);
  // While draining, every answer but a frame ends the stream, so the end always comes.
  if (got == AVERROR_EOF || (got < 0 && stream.draining)) stream.ended = true;
  return got >= 0;
}

bool FfmpegMovieDecoder::ReadPacket() {
  if (format_ == nullptr) return false;
  if (soundHeld_) {
    ConvertSound();
    return true;
  }
  if (fileEnded_) return false;
  if (av_read_frame(format_, packet_) < 0) {
    // The end of the file, or data it cannot go on from: what was read still plays out.
    fileEnded_ = true;
    if (audio_) DecodeSound(nullptr);
    return soundHeld_;
  }
  if (video_ && packet_->stream_index == video_->index) {
    QueuePicturePacket();
    return true;
  }
  if (audio_ && packet_->stream_index == audio_->index) DecodeSound(packet_);
  av_packet_unref(packet_);
  return true;
}

void FfmpegMovieDecoder::QueuePicturePacket() {
  MendPictureTime(*packet_);
  KeepLeadInLeftOut(*packet_);
  AVPacket* queued = av_packet_alloc();
  av_packet_move_ref(queued, packet_);
  packetBytes_ += static_cast<size_t>(queued->size);
  packets_.push_back(queued);
}

// A picture packet far from the furthest one before it has a damaged time: it follows on from
// there, and the packets after it, which mostly carry the same damage, keep their distance to it.
// The times a picture is shown at are mended again as the pictures come out (ShownTime).
void FfmpegMovieDecoder::MendPictureTime(AVPacket& packet) {
  const int64_t stamp = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  if (stamp == AV_NOPTS_VALUE) return;
  int64_t at = video_->Microseconds(AddTimes(stamp, pictureShift_));
  if (at > pictureReach_ + kMostPictureGap || at < pictureReach_ - kMostPictureGap) {
    at = pictureReach_ + video_->PictureLength(packet.duration);
    const int64_t wanted =
        AddTimes(av_rescale_q(at, kMicroseconds, video_->timeBase), video_->origin);
    pictureShift_ = SubtractTimes(wanted, stamp);
  }
  pictureReach_ = std::max(pictureReach_, at);
  if (packet.pts != AV_NOPTS_VALUE) packet.pts = AddTimes(packet.pts, pictureShift_);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts = AddTimes(packet.dts, pictureShift_);
}

// The library leaves out the pictures an MP4 file's edit list leaves out: those before a cut's
// first picture, decoded only to lead into it, or beyond the cut's end. A picture is left out
// only while its time lies within reach of that, before the movie's start or beyond its stated
// length. One the edit list leaves out for a damaged time, or by an edit that a damaged time
// scale makes too short, is shown: its time is within the movie, or far from it.
void FfmpegMovieDecoder::KeepLeadInLeftOut(AVPacket& packet) const {
  if ((packet.flags & AV_PKT_FLAG_DISCARD) == 0) return;
  const int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  const int64_t at = stamp == AV_NOPTS_VALUE ? 0 : video_->Microseconds(stamp);
  const bool leadsIn = at < 0 && at >= -kMostLeadIn;
  const bool followsOn = statedLength_ != INT64_MAX && at >= statedLength_ &&
                         at <= AddTimes(statedLength_, kMostLeadIn);
  if (!leadsIn && !followsOn) packet.flags &= ~AV_PKT_FLAG_DISCARD;
}

// The decoder gives the pictures in the order they are shown, so each is shown after the one
// before it and within reach of its end. A picture whose time is missing, or out of that reach
// (a damaged presentation offset, a track whose times jump), follows on at the end of the one
// before it; the pictures after it keep their distance to it while that keeps them in reach, and
// go back to their own times when those are in reach.
int64_t FfmpegMovieDecoder::ShownTime(int64_t time) {
  const auto inReach = [this](int64_t at) {
    return at > lastShown_ && at <= AddTimes(shownEnd_, kMostPictureGap);
  };
  if (time == AV_NOPTS_VALUE) return shownEnd_;
  const int64_t shifted = AddTimes(time, shownShift_);
  if (inReach(shifted)) return shifted;
  if (inReach(time)) {
    shownShift_ = 0;
    return time;
  }
  shownShift_ = SubtractTimes(shownEnd_, time);
  return shownEnd_;
}

// Sends a packet (null: the end) to the sound decoder and converts what it gives.
void FfmpegMovieDecoder::DecodeSound(const AVPacket* packet) {
  if (audio_->draining) return;
  // A damaged packet is skipped: the decoder takes up again at the next one.
  (void)avcodec_send_packet(audio_->codec, packet);
  if (packet == nullptr) audio_->draining = true;
  soundHeld_ = true;
  ConvertSound();
}

// Converts the sound the decoder gives, one step of it: the rest stays held (in the decoder, and
// in the frame being converted) for the next ReadPacket. Sound beyond the movie's limit is
// dropped.
void FfmpegMovieDecoder::ConvertSound() {
  size_t made = 0;
  while (made < kSoundStep) {
    if (!converter_->Pending()) {
      if (!Receive(*audio_)) {
        soundHeld_ = false;
        return;
      }
      StartSound(*audio_->frame, audio_->FrameMicroseconds());
      continue;
    }
    const uint64_t room = SoundRoom();
    if (room == 0) {
      converter_->Drop();
      continue;
    }
    const size_t frames = converter_->Convert(
        static_cast<size_t>(std::min<uint64_t>(kSoundStep - made, room)), sound_);
    soundEnd_ += frames;
    made += frames;
  }
}

// Starts converting a frame of sound that belongs at `time`, after the silence of the gap
// before it when the file may mean one (a frame without a time follows on). A frame whose sound
// no sound can be is left out.
void FfmpegMovieDecoder::StartSound(const AVFrame& frame, int64_t time) {
  if (!converter_->Start(frame) || time == AV_NOPTS_VALUE) return;
  const int64_t at = av_rescale(time, soundRate_, 1000000);
  const int64_t gap = at - static_cast<int64_t>(soundEnd_);
  // A gap the file cannot mean is dropped: the sound follows on.
  if (gap > av_rescale(kSoundGapMicroseconds, soundRate_, 1000000) && SoundMayReach(at)) {
    sound_.AddSilence(static_cast<uint64_t>(gap));
    soundEnd_ += static_cast<uint64_t>(gap);
  }
}

// The sound frames left before the movie's limit.
uint64_t FfmpegMovieDecoder::SoundRoom() const {
  if (limit_ == INT64_MAX) return UINT64_MAX;
  const auto last = static_cast<uint64_t>(av_rescale(limit_, soundRate_, 1000000));
  return last > soundEnd_ ? last - soundEnd_ : 0;
}

// Whether the sound may go on at `frame` after a gap: no further than a little beyond the
// furthest point of the movie read (the sound's end or the last picture's), nor beyond the
// movie's limit.
bool FfmpegMovieDecoder::SoundMayReach(int64_t frame) const {
  const int64_t soundEnd = av_rescale(static_cast<int64_t>(soundEnd_), 1000000, soundRate_);
  const int64_t limit = std::min(std::max(soundEnd, pictureReach_) + kMostSoundLead, limit_);
  return frame <= av_rescale(limit, soundRate_, 1000000);
}

MovieDecoder::Picture FfmpegMovieDecoder::NextPicture() {
  if (!video_) return Picture::kEnd;
  if (held_) {
    held_ = false;
    return Picture::kReady;
  }
  for (;;) {
    if (Receive(*video_)) {
      const AVFrame& frame = *video_->frame;
      pictureTime_ = ShownTime(video_->FrameMicroseconds());
      pictureEnd_ = AddTimes(pictureTime_, video_->PictureLength(frame.pkt_duration));
      lastShown_ = pictureTime_;
      shownEnd_ = pictureEnd_;
      // A picture beyond the movie's limit is not shown; one that reaches it ends there.
      if (pictureTime_ >= limit_) continue;
      pictureEnd_ = std::min(pictureEnd_, limit_);
      return Picture::kReady;
    }
    if (video_->ended) return Picture::kEnd;
    if (!packets_.empty()) {
      AVPacket* packet = packets_.front();
      packets_.pop_front();
      packetBytes_ -= static_cast<size_t>(packet->size);
      // A damaged packet is skipped: the decoder takes up again at the next one.
      (void)avcodec_send_packet(video_->codec, packet);
      av_packet_free(&packet);
      continue;
    }
    if (!fileEnded_) return Picture::kNeedPackets;
    if (video_->draining) return Picture::kEnd;
    (void)avcodec_send_packet(video_->codec, nullptr);
    video_->draining = true;
  }
}

void FfmpegMovieDecoder::ConvertPicture(int32_t width, int32_t height, uint32_t* pixels,
                                        int32_t strideBytes) {
  if (Scale(width, height, pixels, strideBytes)) return;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * strideBytes;
    std::fill_n(reinterpret_cast<uint32_t*>(row), width, 0xFF000000u);
  }
}

// Converts straight into the destination, which is written whole. At the picture's own size no
// filter is needed and the converter takes its direct path; a scaled picture is filtered
// bilinearly.
bool FfmpegMovieDecoder::Scale(int32_t width, int32_t height, uint32_t* pixels,
                               int32_t strideBytes) {
  if (!video_ || width <= 0 || height <= 0) return false;
  const AVFrame& frame = *video_->frame;
  if (frame.data[0] == nullptr) return false;
  const bool ownSize = frame.width == width && frame.height == height;
  scale_ = sws_getCachedContext(
      scale_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
      AV_PIX_FMT_BGRA, ownSize ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scale_ == nullptr) return false;
  uint8_t* out[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
  const int stride[4] = {strideBytes, 0, 0, 0};
  return sws_scale(scale_, frame.data, frame.linesize, 0, frame.height, out, stride) == height;
}

bool FfmpegMovieDecoder::Rewind() {
  if (format_ != nullptr && av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0) {
    ClearQueues();
    for (Stream* stream : {video_.get(), audio_.get()}) {
      if (stream != nullptr) stream->Restart();
    }
    if (converter_) converter_->Restart();
    return true;
  }
  // A file the library cannot seek in is read again from its start.
  return OpenSource(std::move(source_), soundRate_, nullptr);
}

}  // namespace movie

namespace {

std::unique_ptr<movie::MovieDecoder> NewDecoder() {
  return std::make_unique<movie::FfmpegMovieDecoder>();
}

constexpr movie::MovieModule kModule{&NewDecoder};

}  // namespace

KVR_MODULE_ENTRY() {
  return &kModule;
}
