/*
 * Writes movie files with FFmpeg, either by encoding pictures and sound held in memory or by
 * joining finished files without encoding them again. The encoder adds its streams before the
 * header, then alternates each picture with the sound that belongs under it, and empties its
 * codecs before the trailer. The joiner copies packets and moves the times of each part on to
 * where the part before ended. Both stop at the first failure, giving false and a short reason.
 */
#include "platform/movie/writer/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace movie {

namespace {

// Used only when the encoder sets no frame size of its own, as with PCM.
constexpr int kAudioChunk = 1024;
constexpr int kQuality = 2;  // quantiser: near lossless for flat test pictures
constexpr int kGroupOfPictures = 12;
// Layer II at half the usual rates carries at most 160 kbit/s.
constexpr int64_t kLayer2BitRate = 192000;
constexpr int64_t kLayer2HalfRateBitRate = 96000;

// What a format is written with.
struct Codecs {
  const char* container;
  AVCodecID video;
  AVCodecID audio;
};

// AVI leaves the switch and takes the return at the end, which also serves a value outside the
// enumeration.
Codecs CodecsOf(MovieFormat format) {
  switch (format) {
    case MovieFormat::kMpegProgram:
      return {"mpeg", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2};
    case MovieFormat::kFlv:
      return {"flv", AV_CODEC_ID_FLV1, AV_CODEC_ID_PCM_S16LE};
    case MovieFormat::kMp4:
      return {"mp4", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2};
    case MovieFormat::kMatroska:
      return {"matroska", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2};
    case MovieFormat::kMpegTransport:
      return {"mpegts", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2};
    case MovieFormat::kAvi:
      break;
  }
  return {"avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE};
}

struct Deleter {
  void operator()(AVFormatContext* c) const {
    // Only a context opened for reading has an input format, and avformat_close_input both closes
    // its file and frees it. A context for writing needs its file closed first, also when the
    // writing stopped half-way.
    if (c->iformat != nullptr) {
      avformat_close_input(&c);
      return;
    }
    if (c->pb != nullptr) avio_closep(&c->pb);
    avformat_free_context(c);
  }
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Encodes one clip into one file. The clip is held by reference and must outlive the object. The
// streams and the count of sound written are not reset, so an object serves for a single Write.
class Encoder {
 public:
  Encoder(const MovieClip& clip, std::string* why)
      : clip_(clip),
        codecs_(CodecsOf(clip.format)),
        why_(why),
        channels_(clip.soundChannels == 1 ? 1 : 2),
        samples_(SoundInChannels(clip.stereoSamples, channels_)) {}

  bool Write(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, codecs_.container, path.c_str()) < 0) {
      return Fail("the container's writer cannot be made");
    }
    format_.reset(format);
    // The header describes the streams, so they are all added before it is written. A clip without
    // samples gets no sound stream, and audio_ stays null from here on.
    if (!AddVideo() || (!samples_.empty() && !AddAudio())) return false;
    // The file is created only once the encoders are open, so a clip they refuse does not touch
    // what is at the path.
    if (avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      return Fail("the file cannot be created");
    }
    if (avformat_write_header(format_.get(), nullptr) < 0) return Fail("the header fails");
    packet_.reset(av_packet_alloc());
    const size_t totalFrames = samples_.size() / channels_;
    for (size_t i = 0; i < clip_.pictures.size(); ++i) {
      if (!EncodePicture(i)) return false;
      // The sound up to the end of this picture, so that the file interleaves.
      const size_t until = std::min(
          totalFrames, (i + 1) * clip_.sampleRate / static_cast<size_t>(clip_.framesPerSecond));
      // The position is worked out from the start of the clip each time, so rounding does not add
      // up: at 44100 Hz and 24 pictures a second it is 1837 after the first picture and 3675 after
      // the second.
      if (audio_ && !EncodeSoundUntil(until)) return false;
    }
    // Writes the sound that runs on past the last picture, and the remainder held back for want of
    // a full chunk.
    if (audio_ && !EncodeSoundUntil(totalFrames)) return false;
    // A null frame makes an encoder give out what it still holds, such as pictures kept for
    // reordering. This has to come before the trailer, which closes the stream of packets.
    if (!Drain(video_.get(), videoStream_, nullptr) ||
        (audio_ && !Drain(audio_.get(), audioStream_, nullptr))) {
      return false;
    }
    if (av_write_trailer(format_.get()) < 0) return Fail("the file cannot be finished");
    return true;
  }

 private:
  // The result is false in every case, so that a caller can give the reason and return in one
  // statement.
  bool Fail(const char* reason) {
    if (why_ != nullptr) *why_ = reason;
    return false;
  }

  // The clip's stereo sound as the file holds it: as it is, or mixed into one channel.
  static std::vector<int16_t> SoundInChannels(const std::vector<int16_t>& stereo, size_t channels) {
    if (channels == 2) return stereo;
    std::vector<int16_t> mixed(stereo.size() / 2);
    for (size_t i = 0; i < mixed.size(); ++i) {
      // The sum is made in int, so two samples of 30000 give 30000 and do not wrap; an odd half is
      // cut towards zero.
      mixed[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2);
    }
    return mixed;
  }

  bool AddVideo() {
    const AVCodec* codec = avcodec_find_encoder(codecs_.video);
    // The pictures are stored as YUV 4:2:0, with one colour sample for each two by two pixels,
    // hence the even sides.
    if (codec == nullptr || clip_.width <= 0 || clip_.height <= 0 || clip_.width % 2 != 0 ||
        clip_.height % 2 != 0 || clip_.framesPerSecond <= 0) {
      return Fail("no picture encoder, or a picture size that is not even");
    }
    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    video_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = video_.get();
    c->width = clip_.width;
    c->height = clip_.height;
    // One tick is one picture, which lets EncodePicture use the index as the time.
    c->time_base = {1, clip_.framesPerSecond};
    c->framerate = {clip_.framesPerSecond, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = kGroupOfPictures;
    // The FLV1 encoder has no B pictures, so the clip's wish for reordering is passed over there.
    if (codecs_.video != AV_CODEC_ID_FLV1) c->max_b_frames = clip_.reorderedPictures;
    // Asks for a fixed quantiser in place of a bit rate. The quality is given in lambda units,
    // hence the factor.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * kQuality;
    // Such containers keep the decoder's set-up data in their own header. The flag must be set
    // before the encoder is opened, since opening it makes that data, and the parameters copied
    // afterwards carry it to the stream.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0) return Fail("the video encoder cannot be opened");
    avcodec_parameters_from_context(videoStream_->codecpar, c);
    videoStream_->time_base = c->time_base;
    frame_.reset(av_frame_alloc());
    frame_->format = c->pix_fmt;
    frame_->width = c->width;
    frame_->height = c->height;
    if (av_frame_get_buffer(frame_.get(), 0) < 0) return Fail("no memory for a picture");
    // The size stays the same; only the pixel format changes. BGRA is the order of the bytes in
    // memory, so on a little-endian machine a pixel is 0xAARRGGBB.
    scale_.reset(sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    return scale_ != nullptr || Fail("the picture converter cannot be made");
  }

  bool AddAudio() {
    const AVCodec* codec = avcodec_find_encoder(codecs_.audio);
    if (codec == nullptr) return Fail("no sound encoder");
    audioStream_ = avformat_new_stream(format_.get(), nullptr);
    audio_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = audio_.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = static_cast<int>(clip_.sampleRate);
    c->bit_rate = clip_.sampleRate < 32000 ? kLayer2HalfRateBitRate : kLayer2BitRate;
    av_channel_layout_default(&c->ch_layout, static_cast<int>(channels_));
    // One tick is one sample frame, so soundDone_ serves directly as a chunk's time.
    c->time_base = {1, c->sample_rate};
    if (avcodec_open2(c, codec, nullptr) < 0) return Fail("the sound encoder cannot be opened");
    avcodec_parameters_from_context(audioStream_->codecpar, c);
    audioStream_->time_base = c->time_base;
    return true;
  }

  bool EncodePicture(size_t index) {
    const std::vector<uint32_t>& picture = clip_.pictures[index];
    // sws_scale reads as many rows as it is told, so a shorter picture would be read past its end.
    if (picture.size() != static_cast<size_t>(clip_.width) * static_cast<size_t>(clip_.height)) {
      return Fail("a picture has the wrong number of pixels");
    }
    // The encoder may still hold a reference to the picture sent before. Drawing into the shared
    // buffer would change that picture, so the frame gets a new buffer when it is shared.
    if (av_frame_make_writable(frame_.get()) < 0) return Fail("no memory for a picture");
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(picture.data())};
    const int stride[1] = {clip_.width * 4};
    sws_scale(scale_.get(), source, stride, 0, clip_.height, frame_->data, frame_->linesize);
    frame_->pts = static_cast<int64_t>(index);
    return Drain(video_.get(), videoStream_, frame_.get());
  }

  // Encodes the sound in whole chunks while one fits before `until`; at the end of the sound
  // (`until` is its length) the last chunk is filled up with silence when the encoder takes
  // frames of a fixed size only.
  bool EncodeSoundUntil(size_t until) {
    const size_t total = samples_.size() / channels_;
    const size_t fixed = static_cast<size_t>(audio_->frame_size);
    const size_t chunkFrames = fixed > 0 ? fixed : kAudioChunk;
    while (soundDone_ < until) {
      const size_t left = until - soundDone_;
      // With Layer II's 1152 frames to a chunk, a limit of 1764 lets one chunk out and keeps 612
      // back; at the next limit, 3528, two more go and 3456 are done.
      if (fixed > 0 && left < fixed && until < total) return true;  // the rest goes later
      const size_t count = std::min(chunkFrames, left);
      Owned<AVFrame> chunk(av_frame_alloc());
      chunk->format = AV_SAMPLE_FMT_S16;
      chunk->sample_rate = audio_->sample_rate;
      av_channel_layout_copy(&chunk->ch_layout, &audio_->ch_layout);
      chunk->nb_samples = static_cast<int>(fixed > 0 ? fixed : count);
      if (av_frame_get_buffer(chunk.get(), 0) < 0) return Fail("no memory for sound");
      const size_t frameBytes = channels_ * sizeof(int16_t);
      // What the copy below does not cover stays silent, which is how the last chunk is filled up.
      std::memset(chunk->data[0], 0, static_cast<size_t>(chunk->nb_samples) * frameBytes);
      std::memcpy(chunk->data[0], samples_.data() + soundDone_ * channels_, count * frameBytes);
      chunk->pts = static_cast<int64_t>(soundDone_);
      soundDone_ += count;
      if (!Drain(audio_.get(), audioStream_, chunk.get())) return false;
    }
    return true;
  }

  // Sends a frame (null: the end) and writes every packet the encoder has ready.
  bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // Each call takes out every packet that is ready, so the encoder has room for the next frame
    // and does not answer EAGAIN here.
    if (avcodec_send_frame(codec, frame) < 0) return Fail("the encoder refuses a frame");
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet_.get());
      // EAGAIN means that the encoder wants another frame first; the end of file comes once it has
      // been emptied after a null frame.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return Fail("the encoder fails");
      // Writing the header may have changed the stream's time base. In one of 90 kHz, picture 3 at
      // 25 pictures a second moves from 3 to 10800.
      av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // The call takes over the packet's data and leaves the packet blank, so the same one serves
      // for the next round.
      if (av_interleaved_write_frame(format_.get(), packet_.get()) < 0) {
        return Fail("a packet cannot be written");
      }
    }
  }

  const MovieClip& clip_;
  const Codecs codecs_;
  std::string* why_;
  // Stays declared before samples_, whose initialiser reads it.
  const size_t channels_;
  const std::vector<int16_t> samples_;
  Owned<AVFormatContext> format_;
  Owned<AVCodecContext> video_;
  Owned<AVCodecContext> audio_;
  Owned<AVFrame> frame_;
  Owned<AVPacket> packet_;
  Owned<SwsContext> scale_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  size_t soundDone_ = 0;
};

}  // namespace

// The encoder's destruction closes the file on success and failure alike; a file begun before a
// failure is not removed.
bool WriteMovie(const std::string& path, const MovieClip& clip, std::string* why) {
  // The library's own notes would reach the terminal; failures are reported through why.
  av_log_set_level(AV_LOG_QUIET);
  Encoder encoder(clip, why);
  return encoder.Write(path);
}

namespace {

// Copies the packets of movies one after the other into one file.
class Joiner {
 public:
  explicit Joiner(std::string* why) : why_(why) {}

  bool Join(const std::vector<std::string>& parts, MovieFormat format, const std::string& path) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, CodecsOf(format).container, path.c_str()) <
        0) {
      return Fail("the container's writer cannot be made");
    }
    out_.reset(out);
    for (const std::string& part : parts) {
      if (!CopyPart(part)) return false;
    }
    // Reached only with an empty list, since copying a part either starts the file or fails.
    if (!started_) return Fail("there is nothing to join");
    if (av_write_trailer(out_.get()) < 0) return Fail("the file cannot be finished");
    return true;
  }

 private:
  bool Fail(const char* reason) {
    if (why_ != nullptr) *why_ = reason;
    return false;
  }

  // The first part's streams are the file's.
  bool Start(const AVFormatContext& in) {
    for (unsigned i = 0; i < in.nb_streams; ++i) {
      AVStream* stream = avformat_new_stream(out_.get(), nullptr);
      if (stream == nullptr ||
          avcodec_parameters_copy(stream->codecpar, in.streams[i]->codecpar) < 0) {
        return Fail("a stream cannot be copied");
      }
      // A codec tag belongs to the container it came from, and another may refuse it; 0 lets the
      // writer choose its own.
      stream->codecpar->codec_tag = 0;
      // Only a proposal: the writer may settle on another when the header is written, so CopyPart
      // reads the base from the output stream.
      stream->time_base = in.streams[i]->time_base;
    }
    if (avio_open(&out_->pb, out_->url, AVIO_FLAG_WRITE) < 0) {
      return Fail("the file cannot be created");
    }
    if (avformat_write_header(out_.get(), nullptr) < 0) return Fail("the header fails");
    started_ = true;
    return true;
  }

  bool CopyPart(const std::string& part) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, part.c_str(), nullptr, nullptr) < 0) {
      return Fail("a part cannot be opened");
    }
    Owned<AVFormatContext> in(opened);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
      return Fail("a part's streams are unknown");
    if (!started_ && !Start(*in)) return false;
    // Packets go to the output stream of the same index, so the parts must hold matching streams
    // in the same order; the count alone is compared.
    if (in->nb_streams != out_->nb_streams) return Fail("the parts hold different streams");
    // The part's times start where the part before ended.
    const int64_t start = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
    // Both times are in microseconds. If the parts so far end at 2000000 and this one starts at
    // 500000, the shift is 1500000, and a packet at 540000 lands at 2040000.
    const int64_t shift = joinedEnd_ - start;
    Owned<AVPacket> packet(av_packet_alloc());
    while (av_read_frame(in.get(), packet.get()) >= 0) {
      const AVRational from = in->streams[packet->stream_index]->time_base;
      const AVRational to = out_->streams[packet->stream_index]->time_base;
      // Both times get the same shift, which keeps the delay between decoding and showing. The way
      // through microseconds is needed because the shift is in them, and a time that is not set
      // stays so.
      for (int64_t* time : {&packet->pts, &packet->dts}) {
        if (*time == AV_NOPTS_VALUE) continue;
        *time = av_rescale_q(av_rescale_q(*time, from, AV_TIME_BASE_Q) + shift, AV_TIME_BASE_Q, to);
      }
      packet->duration = av_rescale_q(packet->duration, from, to);
      // The end is judged by when a packet is shown. With reordered pictures the last packet read
      // need not be the last shown, hence the maximum over them all.
      const int64_t last = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (last != AV_NOPTS_VALUE) {
        partEnd_ = std::max(partEnd_, av_rescale_q(last + packet->duration, to, AV_TIME_BASE_Q));
      }
      // The byte position was that in the part's file and means nothing in the new one.
      packet->pos = -1;
      if (av_interleaved_write_frame(out_.get(), packet.get()) < 0) {
        return Fail("a packet cannot be written");
      }
    }
    // Taken over only after the whole part, so that all its packets share one shift. It is the end
    // of the longest stream, so the next part does not overlap any of them.
    joinedEnd_ = partEnd_;
    return true;
  }

  std::string* why_;
  Owned<AVFormatContext> out_;
  bool started_ = false;
  int64_t joinedEnd_ = 0;  // microseconds
  // The latest end of any packet copied so far, in microseconds of the joined file; it is not
  // reset between parts and so cannot go back.
  int64_t partEnd_ = 0;
};

}  // namespace

// The parts are joined in the order given. Nothing is encoded again, so the container must be able
// to hold the codecs of the first part.
bool JoinMovies(const std::vector<std::string>& parts, MovieFormat format, const std::string& path,
                std::string* why) {
  av_log_set_level(AV_LOG_QUIET);
  Joiner joiner(why);
  return joiner.Join(parts, format, path);
}

}  // namespace movie
