/*
 * Checks how wave images are parsed from memory, from files on disk and from archive entries, and
 * what Problem says about those that are refused. One table of damaged images feeds both the
 * memory test and the stream header test, so the two ways of reading must accept and refuse the
 * same files. The table patches bytes at fixed positions, which hold only for the 44-byte header
 * that the test images begin with. The last test reads wave files of the system, where there are
 * some.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pmx47/sound/WaveFile.h"
#include "tests/pmx47/sound/SoundRig.h"
#include "tools/PackWriter.h"

namespace {

using kvr::tools::SoundFiles;

// Makes an image of a 44-byte header and frames * channels * 2 bytes of samples at 22050 Hz; 100
// stereo frames give 400 bytes of data.
std::vector<uint8_t> Pcm16(size_t frames, uint16_t channels) {
  return SoundFiles::Wave16(22050, channels, TestSignal(frames, channels, 22050));
}

// Overwrites four bytes in little-endian order, as RIFF stores its numbers: 0xFFFFFFF0 becomes F0
// FF FF FF. The image must reach at least to at + 4.
void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(WaveFileTest, ParsesTheFormatAndData) {
  const std::vector<uint8_t> image = Pcm16(1000, 2);
  WaveFile wave;
  ASSERT_TRUE(wave.ParseMemory(image.data(), image.size()));
  EXPECT_EQ(wave.Format().channels, 2);
  EXPECT_EQ(wave.Format().samplesPerSecond, 22050u);
  EXPECT_EQ(wave.Format().bitsPerSample, 16);
  // 1000 frames of 2 channels of 2 bytes.
  EXPECT_EQ(wave.DataSize(), 4000u);
  EXPECT_EQ(wave.DataOffset(), 44u);
  // The samples are not copied: Pcm points into the caller's image, which has to outlive its use.
  EXPECT_EQ(wave.Pcm(), image.data() + 44);
  // In milliseconds, with the fraction dropped: 45.35 becomes 45.
  EXPECT_EQ(wave.Duration(), 45);  // 4000 / 88200 s
}

struct Damage {
  const char* what;
  // A plain function pointer, so the lambdas of the table cannot capture anything.
  void (*apply)(std::vector<uint8_t>&);
  bool parses;
  // Compared only for images that parse; the other rows hold 0 as a filler.
  uint32_t dataSize;
  const char* why;  // what Problem says of a file that does not parse
};

// Positions in the undamaged image: format size at 16, format record at 20, byte rate at 28,
// "data" tag at 36, data size at 40, samples at 44. A data size that is too large is cut to the
// bytes present, while a damaged format record is refused. In "ddata" the search must try the
// second 'd' as a new start after the first one fails, or it would miss the tag.
const Damage kDamages[] = {
    {"not RIFF", [](std::vector<uint8_t>& i) { i[0] = 'X'; }, false, 0,
     "no WAV file: it does not begin with \"RIFF\""},
    {"format larger than the file", [](std::vector<uint8_t>& i) { PutU32(i, 16, 0x7FFFFFF0); },
     false, 0,
     "its format record (at byte 20) of 2147483632 bytes is shorter than 16 or runs past"},
    {"format too small", [](std::vector<uint8_t>& i) { PutU32(i, 16, 8); }, false, 0,
     "format record (at byte 20) of 8 bytes"},
    {"no data tag", [](std::vector<uint8_t>& i) { std::memcpy(&i[36], "dat_", 4); }, false, 0,
     "no \"data\" chunk follows its format record"},
    {"zero byte rate", [](std::vector<uint8_t>& i) { PutU32(i, 28, 0); }, false, 0,
     "its format record gives a byte rate of 0"},
    {"data size past the end", [](std::vector<uint8_t>& i) { PutU32(i, 40, 0xFFFFFFF0); }, true,
     400, ""},
    {"cut inside the data", [](std::vector<uint8_t>& i) { i.resize(44 + 100); }, true, 100, ""},
    {"cut before the data size", [](std::vector<uint8_t>& i) { i.resize(42); }, false, 0,
     "its \"data\" chunk ends before its size"},
    {"header only", [](std::vector<uint8_t>& i) { i.resize(12); }, false, 0,
     "shorter than a WAV header (20 bytes)"},
    {"tag after a stray d",
     [](std::vector<uint8_t>& i) {
       // A padding byte 'd' right before the tag: "ddata".
       i.insert(i.begin() + 36, 'd');
     },
     true, 400, ""},
};

TEST(WaveFileTest, DamagedImagesFailOrAreCutToTheirBytes) {
  for (const Damage& d : kDamages) {
    // A fresh image for each row, so damages do not add up.
    std::vector<uint8_t> image = Pcm16(100, 2);
    d.apply(image);
    WaveFile wave;
    EXPECT_EQ(wave.ParseMemory(image.data(), image.size()), d.parses) << d.what;
    if (d.parses) {
      EXPECT_EQ(wave.DataSize(), d.dataSize) << d.what;
    }
    if (!d.parses) {
      EXPECT_FALSE(wave.Parsed()) << d.what;
    }
    // Why, for the person who has to mend the file.
    const std::string why = WaveFile::Problem(image.data(), image.size());
    // Problem and ParseMemory must agree: there is a reason exactly when the parse fails.
    EXPECT_EQ(why.empty(), d.parses) << d.what << ": " << why;
    // Only a part of the message is compared. The empty text of rows that parse is found in any
    // string.
    EXPECT_NE(why.find(d.why), std::string::npos) << d.what << ": " << why;
  }
  WaveFile wave;
  // A null image is refused even when a size is given with it.
  EXPECT_FALSE(wave.ParseMemory(nullptr, 100));
}

// Files that parse but that the mixer does not play say what of their format it does not take.
TEST(WaveFileTest, FormatsTheMixerDoesNotPlayAreNamed) {
  // 96 bytes make whole frames in each uncompressed layout below, whose frames take 4, 6, 8 or 12
  // bytes.
  const std::vector<uint8_t> samples(96, 0);
  const auto wave = [&samples](uint16_t tag, uint16_t bits, uint16_t channels, uint32_t rate) {
    std::vector<uint8_t> image =
        SoundFiles::Wave(rate, bits, channels, samples.data(), samples.size());
    // The format tag is written over the builder's own, low byte first, so any tag can be paired
    // with any sample size.
    image[20] = static_cast<uint8_t>(tag);
    image[21] = static_cast<uint8_t>(tag >> 8);
    // Compressed samples take blocks of their own: 4-bit ADPCM writes 512-byte blocks.
    if (bits < 8) {
      // At 4 bits a mono sample takes half a byte, so 22050 Hz gives 11025 bytes per second. Bytes
      // 32 and 33 hold the block size, 0 + 2 * 256 = 512.
      PutU32(image, 28, rate / 2);
      image[32] = 0;
      image[33] = 2;
    }
    return image;
  };
  const struct {
    std::vector<uint8_t> image;
    const char* why;
  } cases[] = {
      {wave(1, 24, 2, 44100),
       "24 bits per sample; the engine plays PCM (format tag 1) of 8 or 16 bits"},
      {wave(3, 32, 2, 44100), "format tag 3 (IEEE float samples); the engine plays PCM"},
      {wave(2, 4, 1, 22050), "format tag 2 (ADPCM)"},
      {wave(0x11, 4, 1, 22050), "format tag 17 (ADPCM)"},
      {wave(1, 16, 6, 48000), "6 channels; the engine plays"},
      {wave(1, 16, 2, 50), "a rate of 50 Hz; the engine plays 100 to "},
      {wave(1, 16, 2, 44100), ""},
  };
  for (const auto& c : cases) {
    const std::string why = WaveFile::Problem(c.image.data(), c.image.size());
    // The last row is the counter-check: 16-bit stereo PCM at 44100 Hz must bring no complaint.
    EXPECT_EQ(why.empty(), std::string(c.why).empty()) << c.why << ": " << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(WaveFileTest, StreamHeaderOfAFileAndOfAnArchiveEntry) {
  SoundRig rig;
  for (const Damage& d : kDamages) {
    std::vector<uint8_t> image = Pcm16(100, 2);
    d.apply(image);
    const std::string path = rig.Write("damaged.wav", image);
    WaveFile wave;
    EXPECT_EQ(wave.ReadStreamHeader(path, {}), d.parses) << d.what;
    if (d.parses) {
      EXPECT_EQ(wave.DataSize(), d.dataSize) << d.what;
    }
  }
  // Inside an archive the offsets count from the archive's start.
  kvr::tools::PackWriter pack;
  // An entry in front moves the wave away from the archive's first entry, so an offset counted
  // from the wrong place would show.
  ASSERT_TRUE(pack.Add("first.bin", std::vector<uint8_t>(123, 7)));
  ASSERT_TRUE(pack.Add("music.wav", Pcm16(3000, 2)));
  ASSERT_TRUE(pack.Write(rig.folder / "music.pak"));
  WaveFile wave;
  ASSERT_TRUE(wave.ReadStreamHeader("music.wav", rig.folder / "music.pak"));
  EXPECT_EQ(wave.DataSize(), 12000u);
  File archive;
  ASSERT_TRUE(archive.FindEntry(rig.folder / "music.pak", "music.wav"));
  // The entry's place is looked up separately through File; the samples begin one 44-byte header
  // after it.
  EXPECT_EQ(wave.DataOffset(), archive.GetCurrentEntry().offset + 44u);
  EXPECT_FALSE(wave.ReadStreamHeader("absent.wav", rig.folder / "music.pak"));
  EXPECT_FALSE(wave.ReadStreamHeader(rig.folder / "absent.wav", {}));
}

TEST(WaveFileTest, RealWaveFilesOfTheSystemParse) {
  const std::filesystem::path folder = "/usr/share/sounds/alsa";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no system WAV files";
  int parsed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".wav") continue;
    WaveFile wave;
    LoadRequest request;
    request.name = entry.path().string();
    ASSERT_TRUE(wave.Load(request)) << request.name;
    EXPECT_TRUE(wave.Format().IsPlayable()) << request.name;
    EXPECT_GT(wave.Duration(), 100) << request.name;
    WaveFile header;
    ASSERT_TRUE(header.ReadStreamHeader(request.name, {}));
    // Reading only the header must find the same data as loading the whole file.
    EXPECT_EQ(header.DataSize(), wave.DataSize());
    EXPECT_EQ(header.DataOffset(), wave.DataOffset());
    ++parsed;
  }
  // A folder without any wave file would otherwise pass with nothing tested.
  EXPECT_GT(parsed, 0);
}

}  // namespace
