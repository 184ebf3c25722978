/*
 * Turns decoded sound frames into interleaved 16-bit stereo at one output rate with libswresample.
 * Start checks a frame, makes the resampler anew if the frame's layout, rate or sample format
 * differs from the last, and keeps a pointer to the frame. Convert then feeds it to the resampler
 * slice by slice, appending the result to the sound queue, until the frame is used up. The
 * resampler outlives the frames, so its filter runs on across their borders; Restart frees it.
 */
#include "platform/movie/ffmpeg/FfmpegSoundConverter.h"

#include "platform/audio/AudioTypes.h"
#include "platform/movie/SoundQueue.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>

namespace movie {

namespace {

// The most channels the converter mixes down (its own limit).
constexpr int kMostChannels = 64;

}  // namespace

FfmpegSoundConverter::~FfmpegSoundConverter() {
  swr_free(&resample_);
  av_channel_layout_uninit(&layout_);
}

// The rates are those the mixer plays a sound at.
std::string FfmpegSoundConverter::Unplayable(int rate, const AVChannelLayout& layout, int format) {
  if (rate < static_cast<int64_t>(audio::kFrequencyMin) ||
      rate > static_cast<int64_t>(audio::kFrequencyMax)) {
    return "its sound's rate of " + std::to_string(rate) +
           " Hz is outside what a sound can have (" + std::to_string(audio::kFrequencyMin) +
           " to " + std::to_string(audio::kFrequencyMax) + " Hz)";
  }
  // The limit on channels also keeps Convert's array of plane pointers within its bounds.
  if (av_channel_layout_check(&layout) == 0 || layout.nb_channels > kMostChannels) {
    return "its sound's " + std::to_string(layout.nb_channels) + " channels are not a sound's";
  }
  if (format < 0 || format >= AV_SAMPLE_FMT_NB) return "its sound's sample format is unknown";
  return {};
}

// A comparison that fails counts as a difference too, and so does having no resampler, as after
// Restart.
bool FfmpegSoundConverter::Follows(const AVFrame& frame) const {
  return resample_ != nullptr && frame.sample_rate == rate_ && frame.format == format_ &&
         av_channel_layout_compare(&frame.ch_layout, &layout_) == 0;
}

bool FfmpegSoundConverter::SetUp(const AVFrame& frame) {
  swr_free(&resample_);
  av_channel_layout_uninit(&layout_);
  // The layout is kept as the frame states it, not as the default put in its place below, so that
  // Follows compares like with like and a stream without a layout does not cause a new set-up at
  // each frame.
  if (av_channel_layout_copy(&layout_, &frame.ch_layout) < 0) return false;
  // Channels without a layout are taken in the usual order for their count.
  AVChannelLayout in{};
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, frame.ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const bool made =
      swr_alloc_set_opts2(&resample_, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(outRate_), &in,
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                          nullptr) >= 0 &&
      swr_init(resample_) >= 0;
  av_channel_layout_uninit(&in);
  if (!made) {
    swr_free(&resample_);
    return false;
  }
  rate_ = frame.sample_rate;
  format_ = frame.format;
  return true;
}

bool FfmpegSoundConverter::Start(const AVFrame& frame) {
  frame_ = nullptr;
  done_ = 0;
  if (frame.nb_samples <= 0 || frame.extended_data == nullptr ||
      !Unplayable(frame.sample_rate, frame.ch_layout, frame.format).empty()) {
    return false;
  }
  const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format))
                         ? frame.ch_layout.nb_channels
                         : 1;
  // Convert adds an offset to these pointers without looking at them again.
  for (int plane = 0; plane < planes; ++plane) {
    if (frame.extended_data[plane] == nullptr) return false;
  }
  if (!Follows(frame) && !SetUp(frame)) return false;
  frame_ = &frame;
  return true;
}

size_t FfmpegSoundConverter::Convert(size_t most, SoundQueue& queue) {
  if (frame_ == nullptr) return 0;
  const AVFrame& frame = *frame_;
  const auto format = static_cast<AVSampleFormat>(format_);
  const int channels = frame.ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // The slice of the input that makes about `most` frames of output.
  const int64_t wanted = av_rescale(static_cast<int64_t>(most), rate_, outRate_);
  // For 1024 frames at 44100 Hz, input at 22050 Hz gives 512 and input at 100 Hz gives 2. The
  // lower bound of 1 keeps a result rounded to 0 from stalling the frame.
  const int count = static_cast<int>(std::clamp<int64_t>(wanted, 1, frame.nb_samples - done_));
  const size_t step = static_cast<size_t>(av_get_bytes_per_sample(format)) *
                      static_cast<size_t>(planar ? 1 : channels);
  std::array<const uint8_t*, kMostChannels> in{};
  for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
    in[static_cast<size_t>(plane)] = frame.extended_data[plane] + static_cast<size_t>(done_) * step;
  }
  // The slice counts as used before it is converted, so a caller that loops on Pending comes to an
  // end even when the resampler fails.
  done_ += count;
  if (done_ >= frame.nb_samples) frame_ = nullptr;
  // This is an upper bound that includes what the filter still holds; the queue keeps only what
  // swr_convert really made, which is nothing on an error.
  const int room = swr_get_out_samples(resample_, count);
  if (room <= 0) return 0;
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(queue.Extend(static_cast<size_t>(room)))};
  const int made = swr_convert(resample_, out, room, in.data(), count);
  const size_t frames = made < 0 ? 0 : static_cast<size_t>(made);
  queue.Keep(frames);
  return frames;
}

void FfmpegSoundConverter::Restart() {
  frame_ = nullptr;
  done_ = 0;
  swr_free(&resample_);
}

}  // namespace movie
