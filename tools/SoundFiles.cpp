/*
 * Builds whole sound files in memory: WAV images with a plain or an extensible format record, and
 * Ogg Vorbis streams made with libvorbis and libogg. The WAV functions all end in WaveImage, which
 * lays the chunks around the sample bytes. OggVorbis takes a VorbisEncoder through Start, Encode
 * and Take in that order, and Start must succeed first because it sets up the library state the
 * others use.
 */
#include "tools/SoundFiles.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/ByteWriter.h"

namespace kvr::tools {

namespace {

// Low byte first, as RIFF wants it: 0xFFFE goes out as FE FF.
void Word(ByteWriter& out, uint16_t value) {
  out.Byte(static_cast<uint8_t>(value));
  out.Byte(static_cast<uint8_t>(value >> 8));
}

// The encoder's state for one file; its pages are appended to `out`.
class VorbisEncoder {
 public:
  // These two are set up here, not in Start, so that the destructor can clear them even when Start
  // fails.
  VorbisEncoder() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~VorbisEncoder() {
    // The flags record how far Start came, and clearing runs backwards: the block refers to the
    // dsp state, which refers to info_.
    if (streamStarted_) ogg_stream_clear(&stream_);
    if (blockStarted_) vorbis_block_clear(&block_);
    if (dspStarted_) vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // The library's structures point at one another and own memory, so a copied encoder would free
  // the same memory twice.
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  bool Start(uint32_t rate, uint16_t channels, float quality) {
    if (vorbis_encode_init_vbr(&info_, channels, static_cast<long>(rate), quality) != 0) {
      return false;
    }
    vorbis_analysis_init(&dsp_, &info_);
    dspStarted_ = true;
    vorbis_block_init(&dsp_, &block_);
    blockStarted_ = true;
    // A fixed serial number: the same frames always give the same file.
    ogg_stream_init(&stream_, 0x4B5652);
    streamStarted_ = true;
    ogg_packet header, comments, codebooks;
    // A Vorbis stream must open with these three packets, in this order, before any audio.
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    // Flushing forces the headers onto pages of their own, so that the audio begins on a fresh
    // page as Ogg Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) Append(page);
    return true;
  }

  void Encode(const int16_t* samples, size_t frames, uint16_t channels) {
    // Feeds the encoder in limited portions: 10000 frames go in as 4096, 4096 and 1808.
    constexpr size_t kBlock = 4096;
    for (size_t done = 0; done < frames; done += kBlock) {
      const size_t n = std::min(kBlock, frames - done);
      float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
          // Splits interleaved frames into one array per channel: in stereo, channel 1 of frame 5
          // is samples[11]. The division maps -32768 to -1.0 and 32767 to just under 1.0.
          buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp_, static_cast<int>(n));
      Drain();
    }
    // Writing zero frames tells the library that the input has ended; the Drain after it collects
    // the remaining blocks.
    vorbis_analysis_wrote(&dsp_, 0);
    Drain();
  }

  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Append(const ogg_page& page) {
    out_.insert(out_.end(), page.header, page.header + page.header_len);
    out_.insert(out_.end(), page.body, page.body + page.body_len);
  }
  // Moves finished work along the chain: blocks become packets, packets fill pages, and pages are
  // appended to out_. The closing flush also sends out a page that is not full, so no packet waits
  // in the stream between calls.
  void Drain() {
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) Append(page);
      }
    }
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) Append(page);
  }

  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool dspStarted_ = false;
  bool blockStarted_ = false;
  bool streamStarted_ = false;
  std::vector<uint8_t> out_;
};

}  // namespace

namespace {

constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kExtensibleTag = 0xFFFE;

// A WAV image whose format record is the 16 common bytes followed by `extension`.
std::vector<uint8_t> WaveImage(uint32_t rate, uint16_t bits, uint16_t channels, uint16_t tag,
                               std::string_view extension, const void* data, size_t bytes) {
  const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
  const size_t formatBytes = 16 + extension.size();
  ByteWriter out;
  out.Bytes("RIFF");
  // Counts everything after this field: "WAVE" (4), two chunk headers (8 each), the format record
  // and the data. A 16-byte record with 1000 data bytes gives 1036, in a file of 1044 bytes.
  out.Int32(static_cast<int32_t>(20 + formatBytes + bytes));
  out.Bytes("WAVEfmt ");
  out.Int32(static_cast<int32_t>(formatBytes));
  Word(out, tag);
  Word(out, channels);
  out.Int32(static_cast<int32_t>(rate));
  out.Int32(static_cast<int32_t>(rate * block));
  Word(out, block);
  Word(out, bits);
  out.Bytes(extension);
  out.Bytes("data");
  out.Int32(static_cast<int32_t>(bytes));
  out.Bytes(std::string_view(static_cast<const char*>(data), bytes));
  return out.Take();
}

}  // namespace

std::vector<uint8_t> SoundFiles::Wave(uint32_t rate, uint16_t bits, uint16_t channels,
                                      const void* data, size_t bytes) {
  return WaveImage(rate, bits, channels, kPcmTag, {}, data, bytes);
}

std::vector<uint8_t> SoundFiles::WaveExtensible(uint32_t rate, uint16_t bits, uint16_t channels,
                                                uint16_t subFormat, const void* data,
                                                size_t bytes) {
  ByteWriter extension;
  // Counts the bytes after this field: 2 + 4 + 16 = 22. With the field itself and the 16 common
  // bytes the record comes to 40.
  Word(extension, 22);                         // the extension's size
  Word(extension, bits);                       // valid bits a sample
  extension.Int32(channels == 1 ? 0x4 : 0x3);  // speakers: centre, or front left and right
  // The sub-format GUID: the tag, then the tail every tag's GUID has.
  Word(extension, subFormat);
  const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  extension.Bytes(std::string_view(reinterpret_cast<const char*>(tail), sizeof(tail)));
  // Kept in a named vector because the view given to WaveImage does not own the bytes.
  const std::vector<uint8_t> bytesOut = extension.Take();
  return WaveImage(
      rate, bits, channels, kExtensibleTag,
      std::string_view(reinterpret_cast<const char*>(bytesOut.data()), bytesOut.size()), data,
      bytes);
}

std::vector<uint8_t> SoundFiles::Wave16(uint32_t rate, uint16_t channels,
                                        const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Low byte first: -2 is 0xFFFE and becomes FE FF.
    bytes[2 * i] = static_cast<uint8_t>(samples[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return Wave(rate, 16, channels, bytes.data(), bytes.size());
}

std::vector<uint8_t> SoundFiles::OggVorbis(uint32_t rate, uint16_t channels,
                                           const std::vector<int16_t>& samples, float quality) {
  // Must come before the division by channels below.
  if (channels == 0) return {};
  VorbisEncoder encoder;
  if (!encoder.Start(rate, channels, quality)) return {};
  // Only whole frames count: 7 stereo samples make 3 frames and the last sample is left out.
  encoder.Encode(samples.data(), samples.size() / channels, channels);
  return encoder.Take();
}

}  // namespace kvr::tools
