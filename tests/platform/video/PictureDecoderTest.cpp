#include <gtest/gtest.h>

#include <cstdio>

#include "platform/video/PictureDecoder.h"
#include "platform/video/PngWriter.h"
#include "platform/video/RecordingDevice.h"
#include "platform/video/TextureLoader.h"
#include "tests/support/JpegPicture.h"

namespace video {
namespace {

std::vector<uint8_t> Gradient(uint32_t w, uint32_t h, uint8_t alpha) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(y * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 40);
      p[1] = static_cast<uint8_t>(y * 40);
      p[2] = 200;
      p[3] = alpha;
    }
  }
  return bgra;
}

std::vector<uint8_t> Png(uint32_t w, uint32_t h, bool alpha, uint8_t alphaValue = 0x80) {
  std::vector<uint8_t> bytes;
  auto pixels = Gradient(w, h, alphaValue);
  EXPECT_TRUE(PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), pixels.data(), alpha, &bytes));
  return bytes;
}

std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h) {
  return testjpeg::Encode(w, h, Gradient(w, h, 255));
}

// An uncompressed 32-bit TGA, bottom-up rows.
std::vector<uint8_t> Tga(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = static_cast<uint8_t>(w);
  bytes[14] = static_cast<uint8_t>(h);
  bytes[16] = 32;
  bytes[17] = 8;
  auto pixels = Gradient(w, h, 0x40);
  for (uint32_t y = h; y-- > 0;) {
    bytes.insert(bytes.end(), pixels.begin() + y * w * 4, pixels.begin() + (y + 1) * w * 4);
  }
  return bytes;
}

void AppendTrailer(std::vector<uint8_t>* data) {
  // Frame records and sizes of an animation trailer follow the picture.
  data->resize(data->size() + 88 + 12, 7);
  const char magic[] = "ANIMV450";
  data->insert(data->end(), magic, magic + 8);
}

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> data;
  uint32_t width, height;
  bool hasAlpha;
  PictureFileFormat format;
  int tolerance;
};

TEST(PictureDecoderTest, DecodesEachFormatWithAndWithoutTrailer) {
  const DecodeCase cases[] = {
      {"png with alpha", Png(5, 3, true), 5, 3, true, PictureFileFormat::kPng, 0},
      {"png without alpha", Png(5, 3, false), 5, 3, false, PictureFileFormat::kPng, 0},
      {"jpeg", Jpeg(6, 4), 6, 4, false, PictureFileFormat::kJpg, 16},
      {"tga", Tga(3, 2), 3, 2, true, PictureFileFormat::kOther, 0},
  };
  for (const DecodeCase& c : cases) {
    for (bool trailer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trailer ? " + trailer" : ""));
      std::vector<uint8_t> data = c.data;
      if (trailer) AppendTrailer(&data);
      std::string error;
      auto picture = PictureDecoder::Decode(data.data(), data.size(), &error);
      ASSERT_TRUE(picture.has_value()) << error;
      EXPECT_EQ(picture->width, c.width);
      EXPECT_EQ(picture->height, c.height);
      EXPECT_EQ(picture->hasAlpha, c.hasAlpha);
      EXPECT_EQ(picture->fileFormat, c.format);
      auto expected = Gradient(c.width, c.height, 0);
      for (size_t i = 0; i < expected.size(); ++i) {
        if (i % 4 == 3) continue;
        ASSERT_NEAR(picture->pixels[i], expected[i], c.tolerance) << "byte " << i;
      }
    }
  }
}

TEST(PictureDecoderTest, RefusesBmpDamagedAndOversizedData) {
  std::string error;
  const uint8_t bmp[] = {'B', 'M', 0, 0, 0, 0};
  EXPECT_FALSE(PictureDecoder::Decode(bmp, sizeof bmp, &error));
  EXPECT_FALSE(PictureDecoder::Decode(nullptr, 0, &error));
  auto png = Png(8, 8, true);
  png.resize(png.size() / 2);
  EXPECT_FALSE(PictureDecoder::Decode(png.data(), png.size(), &error));
  auto jpeg = Jpeg(8, 8);
  jpeg.resize(jpeg.size() / 3);
  // A cut JPEG decodes what is there or fails, but never reads past the data.
  (void)PictureDecoder::Decode(jpeg.data(), jpeg.size(), &error);
  auto big = Png(40, 2, false);
  EXPECT_FALSE(PictureDecoder::Decode(big.data(), big.size(), &error, /*maxSide=*/32));
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
  const uint8_t noise[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(PictureDecoder::Decode(noise, sizeof noise, &error));
  // Formats whose packaged readers are not safe on damaged data are refused unread; the first
  // is the header that made the any-map reader read past the data.
  for (const std::string refused : {"P66 606 60305P", "GIF89a\x01\x00\x01\x00", "8BPS..."}) {
    EXPECT_FALSE(PictureDecoder::Decode(reinterpret_cast<const uint8_t*>(refused.data()),
                                        refused.size(), &error))
        << refused;
    EXPECT_EQ(error, "picture format not supported");
  }
}

TEST(TextureLoaderTest, PlacesThePictureTopLeftInAPowerOfTwoTexture) {
  RecordingDevice device(64, 64);
  auto png = Png(5, 3, true, 0x80);
  AppendTrailer(&png);
  ImageInfo info;
  std::shared_ptr<VideoTexture> texture;
  std::string error;
  ASSERT_EQ(TextureLoader::CreateFromMemory(device, png.data(), png.size(), 0, Format::kA8R8G8B8,
                                            Pool::kManaged, &info, &texture, &error),
            kOk)
      << error;
  EXPECT_EQ(texture->LevelDesc().width, 8u);
  EXPECT_EQ(texture->LevelDesc().height, 4u);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.fileFormat, PictureFileFormat::kPng);
  const PixelStore& pixels = texture->pixels();
  EXPECT_EQ(pixels.ReadArgb(1, 2), 0x80C85028u);
  EXPECT_EQ(pixels.ReadArgb(5, 0), 0u);  // padding: transparent black
  EXPECT_EQ(pixels.ReadArgb(0, 3), 0u);

  DeviceCaps caps = device.Caps();
  caps.textureCaps |= texcaps::kSquareOnly;
  device.SetCaps(caps);
  ASSERT_EQ(TextureLoader::CreateFromMemory(device, png.data(), png.size(), 0, Format::kX8R8G8B8,
                                            Pool::kManaged, &info, &texture, &error),
            kOk);
  EXPECT_EQ(texture->LevelDesc().height, 8u);
  EXPECT_EQ(texture->pixels().ReadArgb(1, 2), 0xFFC85028u);
}

TEST(TextureLoaderTest, NextPowerOfTwo) {
  const std::pair<uint64_t, uint32_t> cases[] = {{0, 1},
                                                 {1, 1},
                                                 {2, 2},
                                                 {3, 4},
                                                 {1000, 1024},
                                                 {1024, 1024},
                                                 {1u << 31, 1u << 31},
                                                 {(1ull << 31) + 1, 0}};
  for (auto [n, expected] : cases) EXPECT_EQ(TextureLoader::NextPowerOfTwo(n), expected) << n;
}

}  // namespace
}  // namespace video
