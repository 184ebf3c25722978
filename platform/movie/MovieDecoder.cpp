#include "platform/movie/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie {

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

}  // namespace

struct MovieDecoder::Stream {
  int index = -1;
  AVCodecContext* codec = nullptr;
  AVRational timeBase{1, 1};
  int64_t start = 0;
  bool ended = false;
  int64_t next = 0;  // the time after the last frame, for frames without one
  ~Stream() { avcodec_free_context(&codec); }

  int64_t Microseconds(const AVFrame* frame) {
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return next;
    return av_rescale_q(stamp - start, timeBase, kMicroseconds);
  }
};

MovieDecoder::MovieDecoder() = default;

MovieDecoder::~MovieDecoder() {
  Reset();
}

void MovieDecoder::Reset() {
  video_.reset();
  audio_.reset();
  avformat_close_input(&format_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(scale_);
  scale_ = nullptr;
  swr_free(&resample_);
  draining_ = false;
  pending_ = false;
}

int32_t MovieDecoder::Width() const {
  return video_ ? video_->codec->width : 0;
}

int32_t MovieDecoder::Height() const {
  return video_ ? video_->codec->height : 0;
}

bool MovieDecoder::OpenStream(int type, std::unique_ptr<Stream>& out) {
  const AVCodec* codec = nullptr;
  const int index =
      av_find_best_stream(format_, static_cast<AVMediaType>(type), -1, -1, &codec, 0);
  if (index < 0 || codec == nullptr) return true;  // the file has no such stream
  auto stream = std::make_unique<Stream>();
  stream->index = index;
  AVStream* source = format_->streams[index];
  stream->codec = avcodec_alloc_context3(codec);
  if (stream->codec == nullptr ||
      avcodec_parameters_to_context(stream->codec, source->codecpar) < 0) {
    return false;
  }
  stream->codec->thread_count = 1;
  if (avcodec_open2(stream->codec, codec, nullptr) < 0) return false;
  stream->timeBase = source->time_base;
  stream->start = source->start_time == AV_NOPTS_VALUE ? 0 : source->start_time;
  out = std::move(stream);
  return true;
}

bool MovieDecoder::Open(const std::string& path, uint32_t soundRate, std::string* why) {
  Reset();
  // The library's own messages would reach the player's terminal; failures are reported here.
  av_log_set_level(AV_LOG_QUIET);
  const auto fail = [this, why](const char* reason) {
    Reset();
    if (why != nullptr) *why = reason;
    return false;
  };
  path_ = path;
  soundRate_ = soundRate;
  if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
    return fail("the file cannot be opened as a movie");
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) return fail("the movie's streams are unknown");
  if (!OpenStream(AVMEDIA_TYPE_VIDEO, video_) || !OpenStream(AVMEDIA_TYPE_AUDIO, audio_)) {
    return fail("a decoder for the movie cannot be opened");
  }
  if (!video_ && !audio_) return fail("the file has neither pictures nor sound");
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (audio_) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resample_, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(soundRate),
                            &audio_->codec->ch_layout, audio_->codec->sample_fmt,
                            audio_->codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resample_) < 0) {
      return fail("the movie's sound cannot be converted");
    }
  }
  // The first picture or sound proves that the streams decode.
  pendingItem_ = Next();
  if (pendingItem_ == Item::kEnd) return fail("nothing in the movie can be decoded");
  pending_ = true;
  return true;
}

bool MovieDecoder::Receive(Stream& stream) {
  if (stream.ended) return false;
  const int got = avcodec_receive_frame(stream.codec, frame_);
  // While draining, every answer but a frame ends the stream, so the end always comes.
  if (got == AVERROR_EOF || (got < 0 && draining_)) stream.ended = true;
  return got >= 0;
}

MovieDecoder::Item MovieDecoder::Next() {
  if (pending_) {
    pending_ = false;
    return pendingItem_;
  }
  if (format_ == nullptr) return Item::kEnd;
  for (;;) {
    if (video_ && Receive(*video_)) {
      pictureTime_ = video_->Microseconds(frame_);
      video_->next = pictureTime_ + av_rescale_q(frame_->pkt_duration, video_->timeBase, kMicroseconds);
      return Item::kPicture;
    }
    if (audio_ && Receive(*audio_)) {
      soundTime_ = audio_->Microseconds(frame_);
      ConvertSound();
      return Item::kSound;
    }
    if (draining_) {
      if ((!video_ || video_->ended) && (!audio_ || audio_->ended)) return Item::kEnd;
      continue;
    }
    const int read = av_read_frame(format_, packet_);
    if (read < 0) {
      // The end of the file, or data it cannot go on from: what was decoded still plays out.
      draining_ = true;
      if (video_) avcodec_send_packet(video_->codec, nullptr);
      if (audio_) avcodec_send_packet(audio_->codec, nullptr);
      continue;
    }
    Stream* target = video_ && packet_->stream_index == video_->index   ? video_.get()
                     : audio_ && packet_->stream_index == audio_->index ? audio_.get()
                                                                        : nullptr;
    // A damaged packet is skipped: the decoder takes up again at the next one.
    if (target != nullptr) (void)avcodec_send_packet(target->codec, packet_);
    av_packet_unref(packet_);
  }
}

void MovieDecoder::ConvertSound() {
  const int room = swr_get_out_samples(resample_, frame_->nb_samples);
  sound_.resize(static_cast<size_t>(room < 0 ? 0 : room) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound_.data())};
  const int made = swr_convert(resample_, out, room, const_cast<const uint8_t**>(frame_->extended_data),
                               frame_->nb_samples);
  sound_.resize(static_cast<size_t>(made < 0 ? 0 : made) * 2);
}

void MovieDecoder::ConvertPicture(int32_t width, int32_t height, std::vector<uint32_t>& pixels) {
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  scale_ = sws_getCachedContext(scale_, frame_->width, frame_->height,
                                static_cast<AVPixelFormat>(frame_->format), width, height,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scale_ == nullptr) return;
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
  const int stride[1] = {width * 4};
  sws_scale(scale_, frame_->data, frame_->linesize, 0, frame_->height, out, stride);
}

bool MovieDecoder::Rewind() {
  pending_ = false;
  if (format_ != nullptr && av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0) {
    for (Stream* stream : {video_.get(), audio_.get()}) {
      if (stream == nullptr) continue;
      avcodec_flush_buffers(stream->codec);
      stream->ended = false;
      stream->next = 0;
    }
    draining_ = false;
    if (resample_ != nullptr) {
      swr_close(resample_);
      (void)swr_init(resample_);
    }
    return true;
  }
  // A file that cannot seek is opened again.
  const std::string path = path_;
  return Open(path, soundRate_, nullptr);
}

}  // namespace movie
