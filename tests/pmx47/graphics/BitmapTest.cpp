/*
 * Checks Bitmap, which presents its image as a complete BMP file: headers, an optional palette or
 * mask table, then padded rows. FileImage gives those bytes out and SetFileImage takes them in, so
 * many tests patch a copy of the file and load it again. Rows are stored bottom-up, while Row(y)
 * counts from the top. Pixel addresses for a rectangle come from Lock, which must be paired with
 * Unlock. A call that fails returns false and leaves a number for GetCode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pmx47/graphics/Bitmap.h"

namespace {

// A bitmap whose pixel bytes count up from 1, so every row and column is distinguishable.
void MakePatterned(Bitmap& bitmap, int32_t width, int32_t height, int32_t bits,
                   int32_t palette = 256) {
  EXPECT_TRUE(bitmap.Create(width, height, bits, palette));
  // Starting at 1 keeps zero out of the pattern: the largest one here has 64 bytes, so the counter
  // does not wrap. The CopyRect test relies on this to tell copied pixels from untouched ones.
  uint8_t value = 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int32_t i = 0; i < bitmap.RowBytes(); ++i) {
      row[i] = value++;
    }
  }
}

// Returns by value, so callers can patch the bytes without changing the bitmap.
std::vector<uint8_t> FileImageOf(const Bitmap& bitmap) {
  return bitmap.FileImage();
}

// Rewrites a canonical bottom-up file as a top-down one.
std::vector<uint8_t> TopDown(const Bitmap& bitmap) {
  std::vector<uint8_t> file = FileImageOf(bitmap);
  // In a BMP file a negative height marks rows stored from the top down; a height of 3 is written
  // as 0xFFFFFFFD.
  WriteLe32(file.data() + bmp::kHeight, static_cast<uint32_t>(-bitmap.Height()));
  const size_t offset = bitmap.PixelOffset();
  // Row(0) is the top row, so writing the rows in counting order puts the top one first in the
  // file.
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(file.data() + offset + static_cast<size_t>(y) * bitmap.Stride(), bitmap.Row(y),
                static_cast<size_t>(bitmap.Stride()));
  }
  return file;
}

// Inserts `extra` header bytes (a longer information header) before the colour table.
std::vector<uint8_t> WithLongerHeader(const Bitmap& bitmap, uint32_t extra) {
  std::vector<uint8_t> file = FileImageOf(bitmap);
  // The insertion moves the palette and pixels back, so the header size and the pixel offset must
  // both grow by the same amount or the file no longer describes itself.
  file.insert(file.begin() + kBitmapHeadersSize, extra, 0);
  WriteLe32(file.data() + bmp::kInfoSize, kBitmapInfoHeaderSize + extra);
  WriteLe32(file.data() + bmp::kPixelOffset, static_cast<uint32_t>(bitmap.PixelOffset() + extra));
  return file;
}

// Compares by logical row and without the padding, so the stored row order and the unused bytes at
// a row's end do not matter.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) {
    return false;
  }
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(a.RowBytes())) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(BitmapTest, CreateLaysOutTheBlock) {
  struct Case {
    int32_t width, height, bits, palette;
    int32_t stride;
    size_t size, pixelOffset;
  };
  // Rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes, stored as 12, so the file is
  // 54 + 2 * 12 = 78. A palette adds 4 bytes an entry, 54 + 16 * 4 = 118, and a 16-bit image adds
  // 12 bytes of masks, 54 + 12 = 66.
  const Case cases[] = {
      {3, 2, 24, 0, 12, 78, 54}, {2, 1, 8, 256, 4, 1082, 1078}, {2, 1, 8, 16, 4, 122, 118},
      {3, 2, 16, 0, 8, 82, 66},  {5, 3, 32, 0, 20, 114, 54},    {0, 0, 32, 0, 0, 54, 54},
  };
  for (const Case& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(c.width, c.height, c.bits, c.palette)) << c.bits;
    const std::vector<uint8_t>& file = bitmap.FileImage();
    EXPECT_EQ(bitmap.Stride(), c.stride);
    EXPECT_EQ(file.size(), c.size);
    EXPECT_EQ(ReadLe32(file.data() + bmp::kFileSize), c.size);
    EXPECT_EQ(ReadLe32(file.data() + bmp::kPixelOffset), c.pixelOffset);
    EXPECT_EQ(ReadLe32(file.data() + bmp::kInfoSize), 40u);
    EXPECT_EQ(ReadLe16(file.data() + bmp::kBitCount), c.bits);
    EXPECT_EQ(bitmap.PixelOffset(), c.pixelOffset);
    // The pixel offsets in the table are all 2 more than a multiple of 4, so this alignment does
    // not follow from an aligned start of the file image.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap.Pixels()) % 4, 0u) << "rows are word-aligned";
  }
  Bitmap sixteen;
  ASSERT_TRUE(sixteen.Create(1, 1, 16));
  const std::vector<uint8_t> sixteenFile = sixteen.FileImage();
  const uint8_t* f = sixteenFile.data();
  // Compression 3 means bit fields: the red, green and blue masks follow the 54 header bytes,
  // 5-5-5 by default.
  EXPECT_EQ(ReadLe32(f + bmp::kCompression), 3u);
  EXPECT_EQ(ReadLe32(f + 54), 0x7C00u);
  EXPECT_EQ(ReadLe32(f + 58), 0x03E0u);
  EXPECT_EQ(ReadLe32(f + 62), 0x001Fu);
  Bitmap eight;
  ASSERT_TRUE(eight.Create(2, 1, 8, 256));
  // A full palette of 256 is stored as 0, which BMP readers take as the maximum for the depth.
  EXPECT_EQ(ReadLe32(eight.FileImage().data() + bmp::kColorsUsed), 0u);
}

TEST(BitmapTest, CreateRejectsBadArguments) {
  struct Case {
    int32_t width, height, bits, palette, code;
  };
  // Bad depths, sizes and palette counts give code 20. The last case needs 32768 * 32768 * 4 =
  // 2^32 bytes and is refused with 19 instead.
  const Case cases[] = {{1, 1, 12, 0, 20},        {-1, 1, 32, 0, 20}, {1, -1, 32, 0, 20},
                        {1, 1, 8, 257, 20},       {1, 1, 8, -1, 20},  {40000, 1, 32, 0, 20},
                        {32768, 32768, 32, 0, 19}};
  for (const Case& c : cases) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.Create(c.width, c.height, c.bits, c.palette));
    EXPECT_EQ(bitmap.GetCode(), c.code) << c.width << "x" << c.height << "x" << c.bits;
    EXPECT_FALSE(bitmap.HasImage());
  }
}

TEST(BitmapTest, LockChecksStateAndRectangle) {
  Bitmap bitmap;
  MakePatterned(bitmap, 4, 3, 32);
  // An all-zero rectangle stands for the whole image.
  ASSERT_TRUE(bitmap.Lock(Rect()));
  EXPECT_EQ(bitmap.GetLock().rect.Width(), 4);
  // (0, 0) of a bottom-up image is the start of the last stored row.
  EXPECT_EQ(bitmap.GetLock().PixelAddress(0, 0, true), bitmap.Pixels() + 2 * bitmap.Stride());
  EXPECT_EQ(bitmap.GetLock().PixelAddress(4, 0, true), nullptr);
  // The refused second lock leaves the first one in place, which is why the next Unlock succeeds
  // and the one after it fails.
  EXPECT_FALSE(bitmap.Lock(Rect()));
  EXPECT_EQ(bitmap.GetCode(), 9);
  ASSERT_TRUE(bitmap.Unlock());
  EXPECT_FALSE(bitmap.Unlock());
  EXPECT_EQ(bitmap.GetCode(), 11);

  // For the 4x3 image these go past the left edge, past the right edge (5 > 4), past the bottom (4
  // > 3), have left beyond right, and have no width. The last is not taken as the whole image,
  // since its coordinates are not all zero.
  const Rect outside[] = {Rect(-1, 0, 2, 2), Rect(0, 0, 5, 1), Rect(2, 2, 4, 4), Rect(3, 1, 2, 2),
                          Rect(1, 1, 1, 2)};
  for (const Rect& r : outside) {
    EXPECT_FALSE(bitmap.Lock(r));
    EXPECT_EQ(bitmap.GetCode(), 20);
    EXPECT_FALSE(bitmap.GetLock().IsLocked());
  }
  ASSERT_TRUE(bitmap.Lock(Rect(1, 1, 3, 3)));
  BitmapLock& lock = bitmap.GetLock();
  // The lock starts at the rectangle's top-left pixel, one 32-bit pixel (4 bytes) into row 1. The
  // row step is negative because the next row down is stored before this one.
  EXPECT_EQ(lock.current, bitmap.Row(1) + 4);
  EXPECT_EQ(lock.RowStep(), -bitmap.Stride());
  EXPECT_EQ(lock.NextRow(1), bitmap.Row(2) + 4);
  EXPECT_EQ(lock.RectRow(1), bitmap.Row(2) + 4);
  EXPECT_EQ(lock.PixelAddress(2, 0, false), nullptr);
  ASSERT_TRUE(bitmap.Unlock());

  Bitmap empty;
  EXPECT_FALSE(empty.Lock(Rect()));
  EXPECT_EQ(empty.GetCode(), 1);
  {
    // The guard unlocks when it goes out of scope, so the inner block must end before the state is
    // checked.
    BitmapLockGuard guard(&bitmap, Rect());
    EXPECT_TRUE(guard.IsLocked());
  }
  EXPECT_FALSE(bitmap.GetLock().IsLocked());
}

TEST(BitmapTest, ReadsEveryDepthAndLayoutItWrites) {
  for (int32_t bits : {8, 16, 24, 32}) {
    Bitmap original;
    MakePatterned(original, 5, 3, bits, 16);
    // Variant 0 is the file as written, 1 is stored top-down, and 2 has an information header of
    // 40 + 84 = 124 bytes.
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<uint8_t> file = variant == 0   ? FileImageOf(original)
                                  : variant == 1 ? TopDown(original)
                                                 : WithLongerHeader(original, 84);
      if (variant == 2 && bits == 16) {
        // A longer header carries the masks inside it, still at offset 54.
        std::memcpy(file.data() + 54, original.FileImage().data() + 54, 12);
      }
      Bitmap loaded;
      ASSERT_TRUE(loaded.SetFileImage(file)) << bits << " variant " << variant;
      EXPECT_TRUE(SamePixels(original, loaded)) << bits << " variant " << variant;
      // The palette count of 16 passed for each depth counts just for 8-bit images; the others
      // report 0.
      EXPECT_EQ(loaded.PaletteSize(), bits == 8 ? 16 : 0);
      // Loading brings the file into the canonical form, so the 124-byte header comes back as 40.
      EXPECT_EQ(ReadLe32(loaded.FileImage().data() + bmp::kInfoSize), 40u);
      EXPECT_GT(ReadLe32(loaded.FileImage().data() + bmp::kHeight), 0u);
    }
  }
}

TEST(BitmapTest, HonoursSixteenBitMasks) {
  Bitmap original;
  MakePatterned(original, 2, 2, 16);
  std::vector<uint8_t> file = FileImageOf(original);
  // Changes the default 5-5-5 layout to 5-6-5: green gains a bit and red starts at bit 11 instead
  // of 10.
  WriteLe32(file.data() + 54, 0xF800);
  WriteLe32(file.data() + 58, 0x07E0);
  WriteLe32(file.data() + 62, 0x001F);
  Bitmap loaded;
  ASSERT_TRUE(loaded.SetFileImage(file));
  EXPECT_EQ(loaded.GetPixelFormat().green.mask, 0x07E0u);
  EXPECT_EQ(loaded.GetPixelFormat().red.shift, 11);
  EXPECT_EQ(ReadLe32(loaded.FileImage().data() + 58), 0x07E0u);

  // Without bit fields a 16-bit file is 5-5-5.
  WriteLe32(file.data() + bmp::kCompression, 0);
  // The 5-6-5 masks are still in the file at 54, but with compression 0 they are not used and
  // green returns to 0x03E0.
  ASSERT_TRUE(loaded.SetFileImage(file));
  EXPECT_EQ(loaded.GetPixelFormat().green.mask, 0x03E0u);
}

TEST(BitmapTest, RefusesDamagedFiles) {
  Bitmap eight;
  MakePatterned(eight, 3, 2, 8, 4);
  Bitmap sixteen;
  MakePatterned(sixteen, 3, 2, 16);
  Bitmap thirtyTwo;
  MakePatterned(thirtyTwo, 3, 2, 32);
  // Describes one change to a valid file. word16 marks two-byte fields, where a four-byte write
  // would also overwrite the field after it.
  struct Case {
    const char* name;
    const Bitmap* source;
    size_t offset;  // field to overwrite, or SIZE_MAX to cut the file
    uint32_t value;
    bool word16;
  };
  // The 3x2 32-bit file has 54 + 24 = 78 bytes, so pixels at offset 60 would end at 84 and three
  // rows at 90. Some values aim at 32-bit overflow: 0xFFFFFFF0 + 24 wraps to 8, a width of
  // 0x40000000 times 4 bytes wraps to 0, and 0x80000000 has no positive counterpart as a height.
  // The mask 0x7FE0 shares bits with red's 0x7C00, and 0x0015 has holes.
  const Case cases[] = {
      {"magic", &thirtyTwo, 0, 0x4D41, true},
      {"header size 12", &thirtyTwo, bmp::kInfoSize, 12, false},
      {"header past end", &thirtyTwo, bmp::kInfoSize, 100000, false},
      {"depth 4", &thirtyTwo, bmp::kBitCount, 4, true},
      {"depth 1", &eight, bmp::kBitCount, 1, true},
      {"depth 0", &thirtyTwo, bmp::kBitCount, 0, true},
      {"RLE8", &eight, bmp::kCompression, 1, false},
      {"bit fields on 24", &thirtyTwo, bmp::kBitCount, 24, true},  // fixed below
      {"odd 32-bit masks", &thirtyTwo, bmp::kCompression, 3, false},
      {"overlapping 16-bit masks", &sixteen, 58, 0x7FE0, false},
      {"gap in 16-bit mask", &sixteen, 62, 0x0015, false},
      {"zero 16-bit mask", &sixteen, 62, 0, false},
      {"palette over 256", &eight, bmp::kColorsUsed, 257, false},
      {"palette past pixels", &eight, bmp::kColorsUsed, 200, false},
      {"pixels past end", &thirtyTwo, bmp::kPixelOffset, 60, false},
      {"offset past end", &thirtyTwo, bmp::kPixelOffset, 0xFFFFFFF0u, false},
      {"offset inside header", &thirtyTwo, bmp::kPixelOffset, 20, false},
      {"height too large", &thirtyTwo, bmp::kHeight, 3, false},
      {"huge width", &thirtyTwo, bmp::kWidth, 0x40000000u, false},
      {"negative width", &thirtyTwo, bmp::kWidth, 0xFFFFFFFFu, false},
      {"most negative height", &thirtyTwo, bmp::kHeight, 0x80000000u, false},
      {"truncated", &thirtyTwo, SIZE_MAX, 60, false},
      {"shorter than headers", &thirtyTwo, SIZE_MAX, 40, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = FileImageOf(*c.source);
    if (c.offset == SIZE_MAX) {
      file.resize(c.value);
    } else if (c.word16) {
      WriteLe16(file.data() + c.offset, static_cast<uint16_t>(c.value));
    } else {
      WriteLe32(file.data() + c.offset, c.value);
    }
    // This case needs two fields changed: the table sets the depth to 24, and the compression is
    // set here.
    if (std::string(c.name) == "bit fields on 24") {
      WriteLe32(file.data() + bmp::kCompression, 3);
    }
    // A 32-bit file has no mask table of its own, so the masks go over its first 12 pixel bytes.
    // They put red in the lowest byte, an order that is refused.
    if (std::string(c.name) == "odd 32-bit masks") {
      WriteLe32(file.data() + 54, 0xFF);
      WriteLe32(file.data() + 58, 0xFF00);
      WriteLe32(file.data() + 62, 0xFF0000);
    }
    Bitmap loaded;
    EXPECT_FALSE(loaded.SetFileImage(file)) << c.name;
    EXPECT_EQ(loaded.GetCode(), 20) << c.name;
    EXPECT_TRUE(loaded.HasImage()) << c.name;  // the block is kept, without pixels
    EXPECT_FALSE(loaded.HasPixels()) << c.name;
    EXPECT_FALSE(loaded.Lock(Rect())) << c.name;
  }
  Bitmap none;
  // Empty input gives code 1 and not the 20 of a damaged file.
  EXPECT_FALSE(none.SetFileImage({}));
  EXPECT_EQ(none.GetCode(), 1);
}

TEST(BitmapTest, SavedFilesReloadByteForByte) {
  // The process id in the name keeps test runs that overlap from sharing a folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvr-bitmap-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (int32_t bits : {8, 16, 24, 32}) {
    Bitmap original;
    MakePatterned(original, 3, 2, bits, 5);
    const std::string path = (folder / ("b" + std::to_string(bits) + ".bmp")).string();
    Bitmap copy;
    // Saving a clone but comparing with the original makes the byte check cover Clone as well as
    // Save.
    ASSERT_TRUE(copy.Clone(original));
    ASSERT_TRUE(copy.Save(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, original.FileImage()) << bits;
    Bitmap reloaded;
    ASSERT_TRUE(reloaded.SetFileImage(bytes));
    EXPECT_EQ(reloaded.FileImage(), original.FileImage());
  }
  Bitmap empty;
  EXPECT_FALSE(empty.Save((folder / "x.bmp").string()));
  EXPECT_EQ(empty.GetCode(), 1);
  Bitmap some;
  MakePatterned(some, 1, 1, 32);
  Bitmap copy;
  ASSERT_TRUE(copy.Clone(some));
  // The subfolder was not created, and Save reports code 6 instead of creating it.
  EXPECT_FALSE(copy.Save((folder / "missing" / "x.bmp").string()));
  EXPECT_EQ(copy.GetCode(), 6);
  std::filesystem::remove_all(folder);
}

TEST(BitmapTest, CopyRectClipsBothImages) {
  Bitmap source;
  MakePatterned(source, 4, 4, 32);
  struct Case {
    int32_t x, y;
    Rect sourceRect;
    // Expected: source pixel copied to target (tx, ty) = source (sx, sy); count of copied pixels.
    int32_t tx, ty, sx, sy, copied;
  };
  // In the second case the 4x4 source placed at (-2, -1) loses two columns and one row, leaving 2
  // * 3 = 6 pixels that start at source (2, 1). In the fourth, cutting two pixels off the source
  // rectangle's left and top also moves the target position from (0, 0) to (2, 2).
  const Case cases[] = {
      {0, 0, Rect(), 0, 0, 0, 0, 9},              // whole source cut to the 3x3 target
      {-2, -1, Rect(), 0, 0, 2, 1, 6},            // off the top-left
      {1, 1, Rect(3, 3, 10, 10), 1, 1, 3, 3, 1},  // source rectangle past the source image
      {0, 0, Rect(-2, -2, 1, 1), 2, 2, 0, 0, 1},  // source rectangle before the image
      {5, 5, Rect(), -1, -1, 0, 0, 0},            // nothing overlaps
  };
  for (const Case& c : cases) {
    Bitmap target;
    ASSERT_TRUE(target.Create(3, 3, 32));
    // The call succeeds even when nothing overlaps; a target position of -1 in the table means
    // there is no pixel to compare.
    ASSERT_TRUE(target.CopyRect(source, c.x, c.y, c.sourceRect));
    int32_t copied = 0;
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        // A new bitmap is zero-filled and the source pattern has no zero byte, so a nonzero first
        // byte marks a copied pixel.
        copied += target.Row(y)[4 * x] != 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(copied, c.copied) << c.x << "," << c.y;
    if (c.tx >= 0) {
      EXPECT_EQ(std::memcmp(target.Row(c.ty) + 4 * c.tx, source.Row(c.sy) + 4 * c.sx, 4), 0);
    }
  }
  Bitmap other;
  ASSERT_TRUE(other.Create(3, 3, 24));
  // The depths must match: 32-bit pixels are not converted for a 24-bit target.
  EXPECT_FALSE(other.CopyRect(source, 0, 0, Rect()));
  EXPECT_EQ(other.GetCode(), 20);
}

TEST(BitmapTest, CopyRectCopiesOnlyTheMaskTableOfSixteenBitImages) {
  Bitmap source;
  MakePatterned(source, 2, 2, 16);
  std::vector<uint8_t> file = FileImageOf(source);
  // Two writes are enough for 5-6-5, as blue is 0x001F in both layouts.
  WriteLe32(file.data() + 54, 0xF800);
  WriteLe32(file.data() + 58, 0x07E0);
  ASSERT_TRUE(source.SetFileImage(file));
  Bitmap target;
  ASSERT_TRUE(target.Create(2, 2, 16));
  ASSERT_TRUE(target.CopyRect(source, 0, 0, Rect()));
  // The target keeps its size, 66 bytes of headers and masks plus two 4-byte rows, but takes over
  // the source's masks; otherwise the copied pixel values would be read as 5-5-5.
  EXPECT_EQ(target.FileImage().size(), 66u + 8u);
  EXPECT_EQ(ReadLe32(target.FileImage().data() + 54), 0xF800u);
  EXPECT_EQ(target.GetPixelFormat().red.shift, 11);
  EXPECT_TRUE(SamePixels(source, target));
}

TEST(BitmapTest, RowAndPaletteOperations) {
  Bitmap rgb;
  MakePatterned(rgb, 2, 2, 24);
  const uint8_t first[3] = {rgb.Row(0)[0], rgb.Row(0)[1], rgb.Row(0)[2]};
  ASSERT_TRUE(rgb.SwapRedBlue());
  EXPECT_EQ(rgb.Row(0)[0], first[2]);
  EXPECT_EQ(rgb.Row(0)[2], first[0]);
  // Taken after the swap; the middle byte is green, which the swap leaves alone, and it must turn
  // up in the other row after the flip.
  const uint8_t top = rgb.Row(0)[1];
  ASSERT_TRUE(rgb.FlipVertical());
  EXPECT_EQ(rgb.Row(1)[1], top);
  Bitmap argb;
  MakePatterned(argb, 1, 1, 32);
  EXPECT_FALSE(argb.SwapRedBlue());
  EXPECT_EQ(argb.GetCode(), 20);

  Bitmap indexed;
  ASSERT_TRUE(indexed.Create(4, 1, 8, 4));
  for (int32_t i = 0; i < 4; ++i) {
    indexed.Row(0)[i] = static_cast<uint8_t>(i);
    // Reds of 0, 10, 20 and 30 make the entries distinguishable in the checks that follow.
    ASSERT_TRUE(indexed.SetPaletteEntry(i, static_cast<uint8_t>(i * 10), 0, 0));
  }
  EXPECT_FALSE(indexed.SetPaletteEntry(4, 0, 0, 0));
  EXPECT_EQ(indexed.GetCode(), 15);
  EXPECT_FALSE(indexed.SetPaletteEntry(260, 0, 0, 0));  // not truncated to a byte
  EXPECT_EQ(indexed.GetCode(), 15);

  // Both the entries and the pixels' indices are exchanged, so each pixel keeps its colour: pixel
  // 0 now holds index 3, and entry 0 holds the red of 30 that was in entry 3.
  ASSERT_TRUE(indexed.SwapPaletteIndices(0, 3));
  EXPECT_EQ(indexed.Row(0)[0], 3);
  EXPECT_EQ(indexed.Row(0)[3], 0);
  EXPECT_EQ(indexed.Palette()[0], 30u << 16);
  EXPECT_FALSE(indexed.SwapPaletteIndices(1, 1));
  EXPECT_FALSE(indexed.SwapPaletteIndices(1, 4));

  // Rotating keeps every pixel's colour.
  std::vector<uint32_t> before;
  for (int32_t i = 0; i < 4; ++i) {
    before.push_back(indexed.Palette()[indexed.Row(0)[i]]);
  }
  // The step of -5 is negative and longer than the table of four. Colours are looked up through
  // the pixels' indices, so entries and indices have to move together.
  ASSERT_TRUE(indexed.RotatePalette(-5));
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(indexed.Palette()[indexed.Row(0)[i]], before[i]);
  }

  ASSERT_TRUE(indexed.ResizePalette(256));
  EXPECT_EQ(indexed.PaletteSize(), 256);
  // The larger table moves the pixels from offset 54 + 16 to 54 + 1024; the last 4 bytes are the
  // single row.
  EXPECT_EQ(indexed.FileImage().size(), 54u + 1024u + 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(indexed.Palette()[indexed.Row(0)[i]], before[i]);
  }
  ASSERT_TRUE(indexed.ResizePalette(2));
  EXPECT_EQ(ReadLe32(indexed.FileImage().data() + bmp::kColorsUsed), 2u);
  EXPECT_FALSE(indexed.ResizePalette(0));
  EXPECT_EQ(indexed.GetCode(), 15);
}

TEST(BitmapTest, ColorKeyPatterns) {
  Bitmap sixteen;
  ASSERT_TRUE(sixteen.Create(1, 1, 16));
  sixteen.SetColorKey(0x00FF00FFu);
  // Magenta in 5-5-5 is red 31 << 10 = 0x7C00 plus blue 0x1F. The replicated key repeats it to
  // fill 64 bits: four times at 16 bits, twice at 32.
  EXPECT_EQ(sixteen.GetColorKey(), 0x7C1Fu);
  EXPECT_EQ(sixteen.GetPixelFormat().replicatedColorKey, 0x7C1F7C1F7C1F7C1Full);
  Bitmap argb;
  ASSERT_TRUE(argb.Create(1, 1, 32));
  argb.SetColorKey(0xFF123456u);
  // The alpha byte is dropped from the key of a 32-bit image.
  EXPECT_EQ(argb.GetColorKey(), 0x123456u);
  EXPECT_EQ(argb.GetPixelFormat().replicatedColorKey, 0x0012345600123456ull);
  argb.Release();
  EXPECT_EQ(argb.GetColorKey(), 0u);
}

TEST(BitmapTest, CopyHeadersTakesExternalPixels) {
  Bitmap source;
  MakePatterned(source, 3, 2, 24);
  Bitmap view;
  ASSERT_TRUE(view.CopyHeaders(source));
  EXPECT_FALSE(view.HasPixels());
  EXPECT_EQ(view.Width(), 3);
  // The buffer must include the row padding: 12 bytes a row for 3 pixels of 24 bits, times 2 rows,
  // makes 24.
  std::vector<uint8_t> pixels(static_cast<size_t>(view.Stride()) * view.Height(), 7);
  view.SetExternalPixels(pixels.data());
  ASSERT_TRUE(view.Lock(Rect()));
  EXPECT_EQ(*view.GetLock().current, 7);
  ASSERT_TRUE(view.Unlock());
  Bitmap none;
  // A bitmap without an image has no headers to copy, so the call is refused.
  EXPECT_FALSE(view.CopyHeaders(none));
}
