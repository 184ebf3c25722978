/*
 * Draws through the GDI holder classes into in-memory bitmaps and reads the pixels back, then does
 * the same kind of check for regions, palettes and picture loading. The fixture tests draw through
 * a device context borrowed from a DIB and look at the result in that DIB's section. Colours go
 * into the drawing calls as 0x00BBGGRR but come back from GetArgb as 0xAARRGGBB, so red and blue
 * trade places between a call and its expectation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/gdi/GlyphRasterizer.h"
#include "pmx47/base/File.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/GdiDc.h"
#include "pmx47/graphics/GdiDib.h"
#include "pmx47/graphics/GdiObjects.h"

namespace {

class GdiHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dib_.Create(6, 4, 32));
    dc_ = &dib_.Dc();
  }
  uint32_t At(int32_t x, int32_t y) { return dib_.Section()->GetArgb(x, y); }

  // dc_ points into dib_, so it is usable only while dib_ lives.
  GdiDib dib_;
  GdiDc* dc_ = nullptr;
};

}  // namespace

TEST_F(GdiHolderTest, TemporaryPensAndBrushesNeverStaySelected) {
  // In a 3 by 3 rectangle only (1, 1) lies inside the one-pixel border, so the two pixels tell pen
  // from brush.
  ASSERT_TRUE(dc_->Rectangle(0, 0, 3, 3, 0x0000FF, 0x00FF00));
  EXPECT_EQ(At(0, 0), 0xFFFF0000u) << "temporary red pen (0x00BBGGRR)";
  EXPECT_EQ(At(1, 1), 0xFF00FF00u) << "temporary green brush";
  EXPECT_EQ(dc_->Handle()->CurrentPen(), nullptr);
  EXPECT_EQ(dc_->Handle()->CurrentBrush(), nullptr);

  GdiPen pen;
  ASSERT_TRUE(pen.Create(0xFF0000));
  // From here the selected pen overrides the red passed to both Rectangle and Line.
  dc_->SelectPen(&pen);
  ASSERT_TRUE(dc_->Rectangle(3, 0, 6, 3, 0x0000FF, 0x00FF00));
  EXPECT_EQ(At(3, 0), 0xFF0000FFu) << "the selected blue pen wins";
  ASSERT_TRUE(dc_->Line(0, 3, 6, 3, 0x0000FF));
  EXPECT_EQ(At(5, 3), 0xFF0000FFu);

  ASSERT_TRUE(dc_->FillRect(Rect(0, 0, 6, 4), 0xFF000000u));  // alpha bits are not a colour
  EXPECT_EQ(At(2, 2), 0xFF000000u);

  GdiMemoryDc memory;
  ASSERT_TRUE(memory.Create());
  gdi::DeviceContext* first = memory.Handle();
  // A second Create is refused and keeps the first context, so handles already given out stay
  // valid.
  EXPECT_FALSE(memory.Create());
  EXPECT_EQ(memory.Handle(), first);
  GdiDc empty;
  EXPECT_FALSE(empty.TextOut("x", 0, 0));
  EXPECT_FALSE(empty.FillRect(Rect(0, 0, 1, 1), 0));
  EXPECT_FALSE(dc_->TextOut("", 0, 0));
}

TEST_F(GdiHolderTest, BltCopiesBetweenSections) {
  // 0x00FFFF is yellow here. The 2 by 2 block lands on (1, 1) to (2, 2) of the other section, so
  // its (0, 0) stays black.
  ASSERT_TRUE(dc_->FillRect(Rect(0, 0, 2, 2), 0x00FFFF));
  GdiDib other;
  ASSERT_TRUE(other.Create(3, 3, 24));
  ASSERT_TRUE(other.Dc().Blt(dc_, 1, 1, Rect(0, 0, 2, 2)));
  EXPECT_EQ(other.Section()->GetArgb(2, 2), 0xFFFFFF00u);
  EXPECT_EQ(other.Section()->GetArgb(0, 0), 0xFF000000u);
  EXPECT_FALSE(other.Dc().Blt(nullptr, 0, 0, Rect(0, 0, 1, 1)));
}

TEST(GdiRegionTest, CopyAndCombine) {
  GdiRegion a(0, 0, 4, 4), b(2, 2, 6, 6), target;
  EXPECT_EQ(target.Copy(a), 0) << "no region held";
  // Copy needs a region to write into, so even an empty one must be created first.
  ASSERT_TRUE(target.Create(0, 0, 0, 0));
  EXPECT_EQ(target.Copy(b), 2);
  EXPECT_EQ(*target.Get(), *b.Get());
  GdiRegion joined(0, 0, 0, 0);
  // The union of two overlapping squares is no single rectangle, which gives 3 where the plain
  // copy gave 2.
  EXPECT_EQ(a.Combine(b, &joined, GdiRegionMode::kOr), 3);
  EXPECT_TRUE(joined.Get()->Contains(5, 5));
  EXPECT_FALSE(a.Get()->Contains(5, 5)) << "the destination took the result";
}

TEST(GdiDibTest, SectionsShareTheBitmapsPixels) {
  Bitmap indexed;
  ASSERT_TRUE(indexed.Create(3, 2, 8, 4));
  ASSERT_TRUE(indexed.SetPaletteEntry(2, 10, 20, 30));
  indexed.Row(0)[1] = 2;
  GdiDib dib;
  ASSERT_TRUE(dib.CreateFromBitmap(indexed));
  EXPECT_EQ(dib.Section()->GetArgb(1, 0), 0xFF0A141Eu);
  EXPECT_EQ(dib.GetBitmap().Pixels(), dib.Section()->Bits());
  // The colour equals palette entry 2, so an 8-bit section stores index 2, not the colour.
  dib.Section()->SetArgb(0, 1, 0xFF0A141Eu);
  EXPECT_EQ(dib.GetBitmap().Row(1)[0], 2) << "GDI writes show in the bitmap";

  // A 5-6-5 picture is converted into the section's 5-5-5 layout.
  Bitmap sixteen;
  ASSERT_TRUE(sixteen.Create(1, 1, 16));
  std::vector<uint8_t> file = sixteen.FileImage();
  // The masks follow the 14-byte file header and the 40-byte info header, at 54, 58 and 62, which
  // puts the pixel at 66. Copied unconverted, 0x07E0 would set the lowest red bit of a 5-5-5 pixel
  // and not read as pure green.
  WriteLe32(file.data() + 54, 0xF800);
  WriteLe32(file.data() + 58, 0x07E0);
  WriteLe32(file.data() + 66, 0x07E0);  // pure green
  ASSERT_TRUE(dib.LoadFileImage(file));
  EXPECT_EQ(dib.Section()->GetArgb(0, 0), 0xFF00FF00u);
  EXPECT_EQ(dib.GetBitmap().GetPixelFormat().green.mask, 0x03E0u);

  GdiPalette palette;
  Bitmap argb;
  ASSERT_TRUE(argb.Create(1, 1, 32));
  // Success does not mean a palette exists; callers have to check Get() for null.
  EXPECT_TRUE(palette.CreateFromBitmap(argb));
  EXPECT_EQ(palette.Get(), nullptr) << "only 8-bit pictures get a palette";
  ASSERT_TRUE(palette.CreateFromBitmap(indexed));
  EXPECT_EQ(palette.Get()->entries[2].blue, 30);
  EXPECT_EQ(palette.Get()->entries[2].flags, 1);
}

TEST(BitmapRegionTest, KeyColourRunsBecomeRows) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(4, 2, 32));
  const uint32_t key = 0xFF00FF00u, other = 0xFF123456u;
  const uint32_t pixels[2][4] = {{key, other, other, key}, {other, key, key, other}};
  for (int32_t y = 0; y < 2; ++y) {
    std::memcpy(bitmap.Row(y), pixels[y], 16);
  }
  GdiRegion region;
  // Runs that differ from the key become half-open rectangles one row high: columns 1 and 2 of row
  // 0 give {1, 0, 3, 1}, while row 1 is split in two by its key pixels.
  ASSERT_TRUE(bitmap.ToRegion(key, region, Rect()));
  const std::vector<gdi::GdiRect> rects = region.Get()->Rects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0], (gdi::GdiRect{1, 0, 3, 1}));
  EXPECT_EQ(rects[1], (gdi::GdiRect{0, 1, 1, 2}));
  EXPECT_EQ(rects[2], (gdi::GdiRect{3, 1, 4, 2}));
  Bitmap rgb;
  ASSERT_TRUE(rgb.Create(1, 1, 24));
  EXPECT_FALSE(rgb.ToRegion(key, region, Rect()));
}

TEST(BitmapLoadTest, FilesAndResources) {
  Bitmap original;
  ASSERT_TRUE(original.Create(3, 2, 24));
  original.Row(0)[0] = 99;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvr-bitmap-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "pic.bmp").string();
  ASSERT_TRUE(original.Save(path));
  Bitmap loaded;
  LoadRequest request;
  request.name = path;
  ASSERT_TRUE(loaded.Load(request));
  EXPECT_EQ(loaded.Row(0)[0], 99);
  request.name = (folder / "missing.bmp").string();
  EXPECT_FALSE(loaded.Load(request));
  std::filesystem::remove_all(folder);

  const std::vector<uint8_t> file = original.FileImage();
  std::vector<uint8_t> resource = LzCompress::MakeContainer(file.data(), file.size(), /*level=*/6);
  ASSERT_FALSE(resource.empty());
  ASSERT_TRUE(loaded.LoadResource(resource.data(), resource.size()));
  EXPECT_EQ(loaded.FileImage(), file);
  resource[resource.size() / 2] ^= 0xFF;  // damaged stream
  EXPECT_FALSE(loaded.LoadResource(resource.data(), resource.size()));
  EXPECT_FALSE(loaded.LoadResource(resource.data(), 4));
  // A resource that unpacks to something other than a BMP fails with the reader's code.
  const std::string text = "not a picture";
  std::vector<uint8_t> notBmp =
      LzCompress::MakeContainer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 6);
  EXPECT_FALSE(loaded.LoadResource(notBmp.data(), notBmp.size()));
  EXPECT_EQ(loaded.GetCode(), 20);
}
