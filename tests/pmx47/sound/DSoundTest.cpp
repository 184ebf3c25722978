/*
 * Checks how sounds load and play through a mixer device whose output can be pulled as samples, so
 * results are compared as exact numbers. The loading tests write small WAV, Ogg or pack files
 * through SoundRig, have a DSound load them into a Sound or a stream, and then look at buffer
 * sizes, error codes and pulled samples. After a refused call the reason is read from the error of
 * the DSound that refused it, before that object is used again. Ogg results are held against
 * ReferenceDecode, which goes to vorbisfile directly.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>

#include "platform/audio/MixerDevice.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/DWaveStream.h"
#include "pmx47/sound/OggStream.h"
#include "pmx47/sound/Sound.h"
#include "tests/pmx47/sound/SoundRig.h"
#include "tools/PackWriter.h"

namespace {

using kvr::tools::SoundFiles;

// Plain vorbisfile decoding of a whole file, to compare with.
std::vector<int16_t> ReferenceDecode(const std::string& path) {
  // A file that cannot be opened gives an empty vector, so a caller that compares samples should
  // check the size first.
  std::vector<int16_t> samples;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return samples;
  char block[4096];
  int bitstream = 0;
  for (;;) {
    // The arguments after the size ask for little-endian, 2-byte, signed samples, which memcpy can
    // put straight into int16_t on a little-endian host. The result counts bytes, can be less than
    // the block, is 0 at the end and negative on an error.
    const long n = ov_read(&file, block, sizeof(block), 0, 2, 1, &bitstream);
    if (n <= 0) break;
    const size_t at = samples.size();
    // The result is in bytes and the vector in samples, so a full 4096-byte block adds 2048
    // elements. The vector has to grow before the copy writes into it.
    samples.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(&samples[at], block, static_cast<size_t>(n));
  }
  ov_clear(&file);
  return samples;
}

TEST(DSoundTest, CapabilityRowsAreTheFlagTables) {
  EXPECT_EQ(DSound::kPrimaryRows[0], 0xB5u);
  EXPECT_EQ(DSound::kPrimaryRows[31], 0x21u);
  EXPECT_EQ(DSound::kSecondaryRows[9], 0x100E4u);
  EXPECT_EQ(DSound::kSecondaryRows[16], 0x10004u);
  EXPECT_EQ(DSound::kSecondaryRows[17], 0x100E8u);
  EXPECT_EQ(DSound::kSecondaryRows[8], 0x10030u);
}

// Bit n of refused makes the device turn down cooperative level n, and Create goes on to the next
// lower level. With bits 3 and 2 set it ends at level 1; with 0xE, bits 1 to 3, no level is left
// and Create fails.
TEST(DSoundTest, CreateFallsBackThroughTheCooperativeLevels) {
  struct Case {
    uint32_t refused;
    bool created;
    int32_t level;
  };
  for (const Case c :
       {Case{1u << 3, true, 2}, Case{(1u << 3) | (1u << 2), true, 1}, Case{0xE, false, 0}}) {
    DSound dsound;
    // The hook has to be in place before Create, since the levels are requested during that call.
    dsound.deviceSetup = [&](audio::MixerDevice& device) { device.refusedLevels = c.refused; };
    EXPECT_EQ(dsound.Create(0, DSound::kCreateSoftware), c.created) << c.refused;
    if (!c.created) {
      EXPECT_EQ(dsound.error.GetCode(), ErrorCode::kSetCooperativeLevelFailed);
      continue;
    }
    EXPECT_EQ(dsound.Device()->CooperativeLevel(), c.level);
    EXPECT_EQ(dsound.primaryRow, 17);  // the first primary row without hardware
  }
}

TEST(DSoundTest, SecondaryRowsAndTheirFailures) {
  SoundRig rig;
  DSoundBuffer buffer;
  ASSERT_TRUE(rig.dsound.CreateSecondary(buffer, 4000, WaveFormat(44100, 16, 2), false));
  EXPECT_EQ(buffer.capabilityRow, 17);
  EXPECT_EQ(buffer.creationFlags, 0x100E8);  // no global focus: start-up flags 4 only
  // The last argument asks for a 3D buffer, which this DSound was not set up for. The call fails,
  // yet the buffer made above is already released by then.
  EXPECT_FALSE(rig.dsound.CreateSecondary(buffer, 4000, WaveFormat(44100, 16, 1), true));
  EXPECT_EQ(rig.dsound.error.GetCode(), DsErrorCode::k3dNotSetUp);
  EXPECT_FALSE(buffer.HasBuffer());  // the old buffer went first
  // No row accepts 24-bit samples, so the search runs out and creationFlags is left at -1 instead
  // of the flags of the last attempt.
  EXPECT_FALSE(rig.dsound.CreateSecondary(buffer, 4000, WaveFormat(44100, 24, 2), false));
  EXPECT_EQ(rig.dsound.error.GetCode(), DsErrorCode::kBufferCreateFailed);
  EXPECT_EQ(buffer.creationFlags, -1);
  DSound focused;
  ASSERT_TRUE(focused.Create(0, DSound::kCreateSoftware | DSound::kCreateGlobalFocus));
  ASSERT_TRUE(focused.CreateSecondary(buffer, 4000, WaveFormat(44100, 16, 2), false));
  // Global focus adds one bit to the flags of row 17: 0x100E8 with 0x8000 gives 0x180E8.
  EXPECT_EQ(buffer.creationFlags, 0x100E8 | 0x8000);
  DSound hardwareFirst;
  // Without kCreateSoftware the search for a secondary buffer begins at the hardware rows, but it
  // ends in the same row 17 as above. The primary format cannot be set in this mode.
  ASSERT_TRUE(hardwareFirst.Create(0, 0));
  EXPECT_FALSE(hardwareFirst.SetPrimaryFormat(WaveFormat(44100, 16, 2)));
  EXPECT_EQ(hardwareFirst.error.GetCode(), DsErrorCode::kSetFormatNotAllowed);
  ASSERT_TRUE(hardwareFirst.CreateSecondary(buffer, 4000, WaveFormat(44100, 16, 2), false));
  EXPECT_EQ(buffer.capabilityRow, 17);  // the hardware rows 9-16 are refused
}

TEST(DSoundTest, LoadsWaveFilesWholeAndPlaysTheirSamples) {
  SoundRig rig;
  const std::vector<int16_t> samples = TestSignal(2000, 2);
  const std::string path = rig.Write("se.wav", SoundFiles::Wave16(44100, 2, samples));
  Sound sound;
  ASSERT_TRUE(rig.dsound.LoadWave(sound, SoundRig::Plain(path)));
  // 2000 frames of two 16-bit channels are 2000 * 2 * 2 = 8000 bytes.
  EXPECT_EQ(sound.BufferBytes(), 8000);
  EXPECT_EQ(sound.fileName, path);
  EXPECT_TRUE(sound.archiveName.empty());
  // Level 127 leaves the samples unscaled, which the exact comparison below depends on.
  ASSERT_TRUE(sound.SetVolume(127));
  ASSERT_TRUE(sound.Play(false));
  const std::vector<int16_t> out = rig.output->Pull(2000);
  EXPECT_EQ(out, samples);
  // A failed load does not keep the earlier sound: the buffer that has just played is gone
  // afterwards.
  EXPECT_FALSE(rig.dsound.LoadWave(sound, SoundRig::Plain(rig.folder / "absent.wav")));
  EXPECT_EQ(rig.dsound.error.GetCode(), ErrorCode::kLoadFailed);
  EXPECT_FALSE(sound.HasBuffer());
}

TEST(DSoundTest, LoadsOggFilesWholeAsTheirPlainDecode) {
  SoundRig rig;
  const std::string path =
      rig.Write("one.ogg", SoundFiles::OggVorbis(44100, 2, TestSignal(44100, 2)));
  Sound sound;
  ASSERT_TRUE(rig.dsound.LoadOgg(sound, SoundRig::Plain(path)));
  EXPECT_EQ(sound.BufferBytes(), 44100 * 2 * 2);  // one second, 16-bit stereo
  EXPECT_EQ(sound.duration, 1000);
  EXPECT_FALSE(sound.DecoderOpen());  // the decoder and the encoded bytes are gone
  const std::vector<int16_t> reference = ReferenceDecode(path);
  // Guards the comparison below, because ReferenceDecode returns an empty vector when it cannot
  // open the file.
  ASSERT_EQ(reference.size(), 44100u * 2);
  ASSERT_TRUE(sound.Play(false));
  EXPECT_EQ(rig.output->Pull(44100), reference);
  // The junk file can be read, so the refusal comes from opening it as Ogg and has another code
  // than the missing file in the wave test.
  const std::string junk = rig.Write("junk.ogg", std::vector<uint8_t>(5000, 0x4F));
  EXPECT_FALSE(rig.dsound.LoadOgg(sound, SoundRig::Plain(junk)));
  EXPECT_EQ(rig.dsound.error.GetCode(), DsErrorCode::kOggOpenFailed);
}

TEST(DSoundTest, LoadsOddLengthsAndRealSystemSounds) {
  SoundRig rig;
  // A decoded length that is no multiple of the 4096-byte reads fills the buffer exactly.
  const std::string path =
      rig.Write("odd.ogg", SoundFiles::OggVorbis(22050, 1, TestSignal(12345, 1, 22050)));
  Sound sound;
  ASSERT_TRUE(rig.dsound.LoadOgg(sound, SoundRig::Plain(path)));
  // 12345 mono samples take 24690 bytes, which is six blocks of 4096 and 114 bytes over.
  EXPECT_EQ(sound.BufferBytes(), 12345 * 2);
  EXPECT_EQ(static_cast<size_t>(sound.BufferBytes()), ReferenceDecode(path).size() * 2);
  const std::filesystem::path folder = "/usr/share/sounds/freedesktop/stereo";
  // The skip leaves the test here, after the checks on the generated file have already run.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no system Ogg sounds";
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // At most five sounds are loaded to keep the test short. The directory order is unspecified,
    // so which five may differ between machines.
    if (entry.path().extension() != ".oga" || loaded == 5) continue;
    ASSERT_TRUE(rig.dsound.LoadOgg(sound, SoundRig::Plain(entry.path().string()))) << entry.path();
    EXPECT_EQ(static_cast<size_t>(sound.BufferBytes()),
              ReferenceDecode(entry.path().string()).size() * 2);
    ++loaded;
  }
  EXPECT_GT(loaded, 0);
}

TEST(DSoundTest, WaveStreamsNeedFourThousandBytesOfPcm) {
  SoundRig rig;
  struct Case {
    size_t bytes;
    bool loads;
  };
  for (const Case c : {Case{3999, false}, Case{4000, true}}) {
    // 0x80 is the middle value of unsigned 8-bit samples, that is, silence.
    const std::vector<uint8_t> pcm(c.bytes, 0x80);
    const std::string path = rig.Write("s.wav", SoundFiles::Wave(8000, 8, 1, pcm.data(), c.bytes));
    DWaveStream stream;
    EXPECT_EQ(rig.dsound.LoadWaveStream(stream, SoundRig::Plain(path)), c.loads) << c.bytes;
    if (!c.loads) {
      EXPECT_EQ(rig.dsound.error.GetCode(), DsErrorCode::kStreamTooShort);
    }
    if (c.loads) {
      // The size follows from the format and not from the file: 8000 bytes a second for two
      // seconds, although the file holds only 4000 bytes.
      EXPECT_EQ(stream.BufferBytes(), 16000);  // two seconds
    }
  }
  std::vector<uint8_t> adpcm =
      SoundFiles::Wave(8000, 8, 1, std::vector<uint8_t>(8000).data(), 8000);
  // The format tag follows the 12-byte RIFF header and the 8-byte chunk header, so its low byte is
  // at 20. The 8000 data bytes are above the minimum, so length is not the reason for the refusal.
  adpcm[20] = 2;  // not PCM
  DWaveStream stream;
  EXPECT_FALSE(rig.dsound.LoadWaveStream(stream, SoundRig::Plain(rig.Write("a.wav", adpcm))));
}

// An extensible format record plays when its sub-format is PCM the mixer takes, whole or
// streamed; another sub-format, or a record too short for one, is refused.
TEST(DSoundTest, ExtensibleRecordsOfPcmLoadWholeAndStreamed) {
  SoundRig rig;
  const std::vector<uint8_t> pcm(8000, 0x80);
  std::vector<uint8_t> cut = SoundFiles::WaveExtensible(8000, 16, 2, 1, pcm.data(), pcm.size());
  cut[16] = 38;  // a record two bytes short of its sub-format
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool loads;
  };
  // The numbers are rate, bits, channels and sub-format, where 1 is PCM and 3 is floating point.
  // The sizes 7998 and 7992 keep whole frames: 2666 frames of 3 bytes and 666 frames of 12 bytes.
  const std::vector<Case> cases = {
      {"8-bit mono", SoundFiles::WaveExtensible(8000, 8, 1, 1, pcm.data(), pcm.size()), true},
      {"16-bit stereo", SoundFiles::WaveExtensible(22050, 16, 2, 1, pcm.data(), pcm.size()), true},
      {"16-bit mono", SoundFiles::WaveExtensible(44100, 16, 1, 1, pcm.data(), pcm.size()), true},
      {"floating point", SoundFiles::WaveExtensible(8000, 32, 1, 3, pcm.data(), pcm.size()), false},
      {"24-bit", SoundFiles::WaveExtensible(8000, 24, 1, 1, pcm.data(), 7998), false},
      {"six channels", SoundFiles::WaveExtensible(8000, 16, 6, 1, pcm.data(), 7992), false},
      {"no room for a sub-format", cut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = rig.Write("x.wav", c.image);
    Sound sound;
    EXPECT_EQ(rig.dsound.LoadWave(sound, SoundRig::Plain(path)), c.loads);
    EXPECT_EQ(sound.HasBuffer(), c.loads);
    // Both loaders must agree on the same file. Each image holds more than the 4000 bytes a stream
    // needs, so only the format decides.
    DWaveStream stream;
    EXPECT_EQ(rig.dsound.LoadWaveStream(stream, SoundRig::Plain(path)), c.loads);
    if (c.loads) {
      EXPECT_EQ(sound.BufferBytes(), 8000);
    }
  }
}

TEST(DSoundTest, OggStreamsGetFourSecondsOfBuffer) {
  SoundRig rig;
  const std::string path =
      rig.Write("bgm.ogg", SoundFiles::OggVorbis(44100, 2, TestSignal(44100, 2)));
  OggStream stream;
  ASSERT_TRUE(rig.dsound.LoadOggStream(stream, SoundRig::Plain(path)));
  // Four seconds at 176400 bytes a second make 705600 bytes, even though the file lasts only one
  // second.
  EXPECT_EQ(stream.BufferBytes(), 44100 * 2 * 2 * 4);
  // Unlike a sound loaded whole, a stream keeps its decoder open after loading.
  EXPECT_TRUE(stream.DecoderOpen());
  EXPECT_EQ(stream.state, DSoundBuffer::kStopped);
}

TEST(DSoundTest, LoadsFromPackArchives) {
  SoundRig rig;
  kvr::tools::PackWriter pack;
  // The last argument stores the entry compressed; the Ogg entry below is added without it.
  ASSERT_TRUE(pack.Add("se.wav", SoundFiles::Wave16(44100, 1, TestSignal(500, 1)), true));
  ASSERT_TRUE(pack.Add("v.ogg", SoundFiles::OggVorbis(44100, 1, TestSignal(4410, 1))));
  ASSERT_TRUE(pack.Write(rig.folder / "se.pak"));
  LoadRequest request;
  request.name = "se.wav";
  request.archive = rig.folder / "se.pak";
  request.unpack = true;
  Sound sound;
  ASSERT_TRUE(rig.dsound.LoadWave(sound, request));  // compressed entries unpack
  EXPECT_EQ(sound.BufferBytes(), 1000);
  EXPECT_EQ(sound.archiveName, request.archive);
  // The request keeps unpack set from the first load, which does not hinder an entry that was
  // added without compression. 4410 mono samples give 8820 bytes.
  request.name = "v.ogg";
  ASSERT_TRUE(rig.dsound.LoadOgg(sound, request));
  EXPECT_EQ(sound.BufferBytes(), 8820);
}

}  // namespace
