#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/video/PngWriter.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"
#include "tests/support/TempFolder.h"
#include "tools/AnimationTrailerWriter.h"
#include "tools/PackWriter.h"

namespace {

using video::Format;
using video::Pool;

// A w x h picture whose pixel (x, y) is 0xFF000000 | x << 16 | y << 8 | 0x40.
std::vector<uint8_t> PngPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(y * w + x) * 4];
      p[0] = 0x40;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
      p[3] = 0xFF;
    }
  }
  std::vector<uint8_t> png;
  EXPECT_TRUE(video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png));
  return png;
}

std::vector<uint8_t> BmpPicture(int32_t w, int32_t h, int32_t bits) {
  Bitmap bitmap;
  EXPECT_TRUE(bitmap.Create(w, h, bits));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = row + x * (bits / 8);
      p[0] = 0x40;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
    }
  }
  return bitmap.FileImage();
}

uint32_t Expected(uint32_t x, uint32_t y) {
  return 0xFF000000u | (x << 16) | (y << 8) | 0x40u;
}

// A BMP file written byte by byte, without the reader's own classes: pixel (x, y) is
// Expected(x, y), stored with `bits` per pixel (8: through a palette whose entry i is
// Expected(i % w, i / w)), rows bottom-up or, with `topDown`, top-down (a negative height).
std::vector<uint8_t> HandMadeBmp(uint32_t w, uint32_t h, uint32_t bits, bool topDown) {
  const uint32_t palette = bits == 8 ? 256 : 0;
  const uint32_t stride = (w * bits / 8 + 3) / 4 * 4;
  const uint32_t pixelOffset = 14 + 40 + palette * 4;
  std::vector<uint8_t> file(pixelOffset + static_cast<size_t>(stride) * h);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, pixelOffset);
  put32(14, 40);
  put32(18, w);
  put32(22, topDown ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
  file[26] = 1;  // planes
  file[28] = static_cast<uint8_t>(bits);
  for (uint32_t i = 0; i < palette; ++i) put32(54 + i * 4, Expected(i % w, i / w) & 0xFFFFFFu);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t storedRow = topDown ? y : h - 1 - y;
    uint8_t* row = &file[pixelOffset + static_cast<size_t>(storedRow) * stride];
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t argb = Expected(x, y);
      if (bits == 8) {
        row[x] = static_cast<uint8_t>(y * w + x);
        continue;
      }
      uint8_t* p = row + x * (bits / 8);
      p[0] = static_cast<uint8_t>(argb);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb >> 16);
      if (bits == 32) p[3] = 0xFF;
    }
  }
  return file;
}

std::vector<uint8_t> WithTrailer(std::vector<uint8_t> picture) {
  return kvr::tools::AppendAnimationTrailer(std::move(picture), 4, 2,
                                            kvr::tools::SheetFrames(3, 3, 4, 2, 100));
}

class TextureTest : public ::testing::Test {
 protected:
  RecordingGraphics r{64, 48};
  DGraphics& graphics = r.graphics;
};

TEST_F(TextureTest, LoadsPicturesWithTrailerFromFilesArchivesAndZlc3) {
  TempFolder folder;
  const auto animated = WithTrailer(PngPicture(12, 2));
  {
    std::ofstream(folder / "plain.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(animated.data()),
               static_cast<std::streamsize>(animated.size()));
  }
  kvr::tools::PackWriter pack;
  ASSERT_TRUE(pack.Add("anim.png", animated));
  // The trailer is read from the data as stored: after a ZLC3 container it is found, inside
  // the compressed bytes it is not.
  const auto png = PngPicture(12, 2);
  ASSERT_TRUE(pack.Add("trailer-after-zlc3.png",
                       WithTrailer(LzCompress::MakeContainer(png.data(), png.size(), 9))));
  ASSERT_TRUE(pack.Add("packed.png", animated, /*compress=*/true));
  ASSERT_TRUE(pack.Add("still.bmp", BmpPicture(5, 3, 24)));
  ASSERT_TRUE(pack.Write(folder / "data.pak"));

  struct LoadCase {
    const char* name;
    std::string file, archive;
    uint32_t width, height;
    int32_t frames;
  };
  const LoadCase cases[] = {
      {"plain file", folder / "plain.png", "", 12, 2, 3},
      {"archive entry", "anim.png", folder / "data.pak", 12, 2, 3},
      {"trailer after ZLC3", "trailer-after-zlc3.png", folder / "data.pak", 12, 2, 3},
      {"trailer inside ZLC3", "packed.png", folder / "data.pak", 12, 2, 0},
      {"BMP through Bitmap", "still.bmp", folder / "data.pak", 5, 3, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Texture texture;
    ASSERT_TRUE(graphics.LoadTexture(&texture, c.file, c.archive, nullptr, Pool::kManaged, 0,
                                     Format::kA8R8G8B8))
        << graphics.error.GetCode() << " " << graphics.error.message;
    EXPECT_EQ(texture.GetImageRect(), Rect(0, 0, c.width, c.height));
    EXPECT_EQ(texture.levelDesc.width, video::TextureLoader::NextPowerOfTwo(c.width));
    EXPECT_EQ(texture.animation.FrameCount(), c.frames);
    EXPECT_EQ(texture.fileName, c.file);
    EXPECT_EQ(texture.packName, c.archive);
    const video::PixelStore& pixels = texture.texture->pixels();
    EXPECT_EQ(pixels.ReadArgb(3, 1), Expected(3, 1));
    EXPECT_EQ(pixels.ReadArgb(c.width, 0), 0u);  // transparent padding
    EXPECT_EQ(texture.device, &graphics);
  }
}

// A BMP read for a texture is read where it lies in the file's bytes when its rows are stored
// bottom-up; every depth and both row orders must still give the picture upright, with its
// palette and its padding transparent.
TEST_F(TextureTest, BmpFilesOfEachDepthAndRowOrderLoadUpright) {
  TempFolder folder;
  struct BmpCase {
    uint32_t bits;
    bool topDown;
  };
  const BmpCase cases[] = {{8, false}, {8, true}, {24, false}, {24, true}, {32, false}, {32, true}};
  constexpr uint32_t kW = 7, kH = 5;  // 7 × 3 bytes: rows padded to a multiple of 4
  for (const BmpCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.topDown ? " bits, top-down" : " bits, bottom-up"));
    const std::filesystem::path path = folder / "picture.bmp";
    const std::vector<uint8_t> file = HandMadeBmp(kW, kH, c.bits, c.topDown);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    Texture texture;
    ASSERT_TRUE(graphics.LoadTexture(&texture, path.string(), "", nullptr, Pool::kManaged, 0,
                                     Format::kA8R8G8B8))
        << graphics.error.GetCode() << " " << graphics.error.message;
    ASSERT_EQ(texture.GetImageRect(), Rect(0, 0, kW, kH));
    const video::PixelStore& pixels = texture.texture->pixels();
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x)
        ASSERT_EQ(pixels.ReadArgb(x, y), Expected(x, y)) << x << "," << y;
    }
    EXPECT_EQ(pixels.ReadArgb(kW, 0), 0u);
    EXPECT_EQ(pixels.ReadArgb(0, kH), 0u);
  }
}

// A picture is taken into its texture a band of rows at a time (a quarter of a megabyte of
// them): every row of a picture of several bands lands where it belongs, in both row orders.
TEST_F(TextureTest, ABmpOfSeveralBandsLoadsEveryRow) {
  TempFolder folder;
  constexpr uint32_t kW = 130, kH = 1000;  // 520 bytes a row at 32 bits: two bands
  for (const bool topDown : {false, true}) {
    for (const uint32_t bits : {24u, 32u}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits, top-down" : " bits, bottom-up"));
      const std::filesystem::path path = folder / "tall.bmp";
      const std::vector<uint8_t> file = HandMadeBmp(kW, kH, bits, topDown);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()),
                 static_cast<std::streamsize>(file.size()));
      Texture texture;
      ASSERT_TRUE(graphics.LoadTexture(&texture, path.string(), "", nullptr, Pool::kManaged, 0,
                                       Format::kA8R8G8B8));
      const video::PixelStore& pixels = texture.texture->pixels();
      for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x)
          ASSERT_EQ(pixels.ReadArgb(x, y), Expected(x, y)) << x << "," << y;
      }
      EXPECT_EQ(pixels.ReadArgb(kW, kH - 1), 0u);
      EXPECT_EQ(pixels.ReadArgb(0, kH), 0u);
    }
  }
}

TEST_F(TextureTest, GameSystemLoadsPicturesThroughTheDevice) {
  TempFolder folder;
  const auto animated = WithTrailer(PngPicture(6, 5));
  std::ofstream(folder / "face.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(animated.data()),
             static_cast<std::streamsize>(animated.size()));
  GameSystem system;
  system.dataFolders.picturesFolder = folder.Path();
  DeviceLoaders loaders;
  loaders.textures = &graphics;
  system.SetDeviceLoaders(loaders);
  Texture texture;
  ASSERT_TRUE(system.LoadTexture(texture, "FACE.png", 1, 0));
  EXPECT_EQ(texture.GetImageRect(), Rect(0, 0, 6, 5));
  EXPECT_EQ(texture.animation.FrameCount(), 3);
  EXPECT_EQ(texture.texture->pixels().ReadArgb(5, 4), Expected(5, 4));
}

TEST_F(TextureTest, LoadFailuresReportTheirCodes) {
  Texture texture;
  EXPECT_FALSE(graphics.LoadTexture(&texture, "/nonexistent/x.png", "", nullptr, Pool::kManaged, 0,
                                    Format::kA8R8G8B8));
  EXPECT_EQ(graphics.error.GetCode(), ErrorCode::kLoadFailed);
  const std::vector<uint8_t> junk = {'J', 'U', 'N', 'K', 1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(graphics.LoadTextureFromMemory(&texture, junk.data(), junk.size(), Pool::kManaged, 0,
                                              Format::kA8R8G8B8));
  EXPECT_EQ(graphics.error.GetCode(), ErrorCode::kCreateFailed);
  auto bmp = BmpPicture(4, 4, 24);
  bmp[28] = 7;  // a depth no BMP has
  EXPECT_FALSE(graphics.LoadTextureFromMemory(&texture, bmp.data(), bmp.size(), Pool::kManaged, 0,
                                              Format::kA8R8G8B8));
  EXPECT_EQ(graphics.error.GetCode(), ErrorCode::kCreateFailed);
  EXPECT_TRUE(texture.IsEmpty());
}

TEST_F(TextureTest, DefaultPoolLoadsAreListedAndBmpIntoThemFailsToLock) {
  Texture texture;
  auto png = PngPicture(4, 4);
  ASSERT_TRUE(graphics.LoadTextureFromMemory(&texture, png.data(), png.size(), Pool::kDefault, 0,
                                             Format::kA8R8G8B8));
  EXPECT_EQ(graphics.resources().TextureCount(), 1u);
  auto bmp = BmpPicture(4, 4, 32);
  EXPECT_FALSE(graphics.LoadTextureFromMemory(&texture, bmp.data(), bmp.size(), Pool::kDefault, 0,
                                              Format::kA8R8G8B8));
  EXPECT_EQ(graphics.resources().TextureCount(), 1u);  // the new one, created before the lock
}

TEST_F(TextureTest, LocksCheckStateFormatAndRectangle) {
  Texture texture;
  ASSERT_TRUE(graphics.CreateTexture(&texture, 8, 8, Pool::kManaged, 0, Format::kA8R8G8B8));
  ASSERT_TRUE(texture.Lock(Rect(1, 1, 3, 3)));
  EXPECT_EQ(texture.lockRecord.rect.Width(), 2);
  EXPECT_EQ(texture.lockRecord.width, 8);  // the whole level, which base points into
  EXPECT_EQ(texture.lockRecord.RectRow(1), texture.lockRecord.PixelAddress(1, 2, true));
  EXPECT_EQ(texture.lockRecord.bitsPerPixel, 32);
  EXPECT_FALSE(texture.Lock(Rect()));
  EXPECT_EQ(texture.error.GetCode(), ErrorCode::kLockAlready);
  EXPECT_TRUE(texture.Unlock());
  EXPECT_FALSE(texture.Unlock());
  EXPECT_EQ(texture.error.GetCode(), ErrorCode::kUnlockAlready);
  EXPECT_FALSE(texture.Lock(Rect(4, 4, 9, 5)));
  EXPECT_EQ(texture.error.GetCode(), ErrorCode::kLockFailed);

  Texture x8;
  ASSERT_TRUE(graphics.CreateTexture(&x8, 8, 8, Pool::kManaged, 0, Format::kX8R8G8B8));
  EXPECT_TRUE(x8.Lock(Rect()));

  Surface r565;
  ASSERT_TRUE(graphics.CreateOffscreenSurface(&r565, 4, 4, Pool::kSystemMem, Format::kR5G6B5));
  EXPECT_FALSE(r565.Lock(Rect()));
  EXPECT_EQ(r565.error.GetCode(), ErrorCode::kNone);
}

TEST_F(TextureTest, CopyRectChoosesItsPathByPool) {
  Texture managedA, managedB, defaultA, defaultB;
  ASSERT_TRUE(graphics.CreateTexture(&managedA, 8, 8, Pool::kManaged, 0, Format::kA8R8G8B8));
  ASSERT_TRUE(graphics.CreateTexture(&managedB, 8, 8, Pool::kManaged, 0, Format::kA8R8G8B8));
  ASSERT_TRUE(graphics.CreateTexture(&defaultA, 8, 8, Pool::kDefault, video::usage::kRenderTarget,
                                     Format::kA8R8G8B8));
  ASSERT_TRUE(graphics.CreateTexture(&defaultB, 8, 8, Pool::kDefault, video::usage::kRenderTarget,
                                     Format::kA8R8G8B8));
  managedA.texture->pixels().Fill(0xFF112233);
  r.device->ClearLog();
  // Managed to managed: a locked pixel copy; all-zero rectangles mean the whole level.
  ASSERT_TRUE(managedB.CopyRect(&managedA, Rect(), Rect()));
  EXPECT_EQ(managedB.texture->pixels().ReadArgb(7, 7), 0xFF112233u);
  EXPECT_EQ(r.device->Count(video::DeviceCall::kStretchRect), 0);
  // Managed to default pool: through memory, stretched linearly.
  ASSERT_TRUE(defaultA.CopyRect(&managedA, Rect(0, 0, 8, 8), Rect(0, 0, 2, 2)));
  EXPECT_EQ(defaultA.texture->pixels().ReadArgb(4, 4), 0xFF112233u);
  // Default to default: the device's point copy.
  ASSERT_TRUE(defaultB.CopyRect(&defaultA, Rect(), Rect()));
  EXPECT_EQ(r.device->Count(video::DeviceCall::kStretchRect), 1);
  EXPECT_EQ(defaultB.texture->pixels().ReadArgb(0, 0), 0xFF112233u);

  EXPECT_FALSE(managedB.CopyRect(&managedA, Rect(0, 0, 9, 8), Rect()));
  EXPECT_EQ(managedB.error.GetCode(), Texture::kDestRectError);
  EXPECT_FALSE(managedB.CopyRect(&managedA, Rect(), Rect(-1, 0, 4, 4)));
  EXPECT_EQ(managedB.error.GetCode(), Texture::kSrcRectError);
  Surface level, other;
  ASSERT_TRUE(managedA.GetSurfaceLevel(&level));
  ASSERT_TRUE(managedB.GetSurfaceLevel(&other));
  EXPECT_FALSE(level.CopyRect(&other, Rect(0, 0, 9, 8), Rect()));
  EXPECT_EQ(level.error.GetCode(), Surface::kDestRectError);
}

TEST_F(TextureTest, SaveToFileWritesOnlyTheImagePart) {
  TempFolder folder;
  Texture texture;
  auto png = PngPicture(5, 3);
  ASSERT_TRUE(graphics.LoadTextureFromMemory(&texture, png.data(), png.size(), Pool::kManaged, 0,
                                             Format::kA8R8G8B8));
  ASSERT_TRUE(texture.SaveToFile(folder / "saved.bmp", 0, Rect()));
  std::ifstream file(folder / "saved.bmp", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  Bitmap saved;
  ASSERT_TRUE(saved.SetFileImage(bytes));
  EXPECT_EQ(saved.Width(), 5);
  EXPECT_EQ(saved.Height(), 3);
  const uint8_t* p = saved.Row(1) + 3 * 4;
  EXPECT_EQ(p[2], 3);
  EXPECT_EQ(p[1], 1);
}

TEST_F(TextureTest, CaptureBackBufferCreatesTheTextureWhenNeeded) {
  graphics.Clear(0xFF336699, DGraphics::kClearTarget);
  Texture texture;
  ASSERT_TRUE(graphics.CaptureBackBuffer(&texture));
  EXPECT_EQ(texture.GetImageRect(), Rect(0, 0, 64, 48));
  EXPECT_EQ(texture.texture->pixels().ReadArgb(63, 47), 0xFF336699u);
  r.device->FailCall(video::DeviceCall::kStretchRect, video::kErrInvalidCall, 1);
  EXPECT_FALSE(graphics.CaptureBackBuffer(&texture));
  EXPECT_EQ(graphics.error.GetCode(), DGraphics::kGetBackBufferFailed);
}

}  // namespace
