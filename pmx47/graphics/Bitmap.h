#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/CacheLineAllocator.h"
#include "pmx47/base/Error.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/ArgbView.h"
#include "pmx47/graphics/BitmapHeaders.h"
#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/graphics/PixelFormat.h"

// A picture held as a complete BMP file image in one block: file header, 40-byte information
// header, colour table (8-bit palette or the three 16-bit masks) and bottom-up rows padded to a
// multiple of 4 bytes. Whatever layout a loaded file has, the block is rebuilt into this one,
// so every other operation can rely on it. Used by one thread at a time.
//
// Codes (shared error texts): 1 no image or null input, 6 file not created, 9/11 lock state,
// 15 palette index, 19 allocation, 20 invalid value or unreadable file.
class GdiRegion;
struct LoadRequest;

class Bitmap : public Error {
 public:
  // Largest block Create or a loaded file may make.
  static constexpr uint64_t kMaxBlockBytes = 512ull << 20;

  Bitmap();
  ~Bitmap() override;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  virtual void Release();

  // A zero-filled picture. 8 bits: paletteSize entries (1..256; 0 means 256). Sizes must be
  // non-negative and the block at most kMaxBlockBytes.
  [[nodiscard]] bool Create(int32_t width, int32_t height, int32_t bitsPerPixel,
                            int32_t paletteSize = 256);
  // The headers and (zero) colour table of such a picture without its pixels, which are supplied
  // later through SetExternalPixels (a zero-filled DIB section's memory, not owned).
  [[nodiscard]] bool CreateHeaders(int32_t width, int32_t height, int32_t bitsPerPixel,
                                   int32_t paletteSize = 256);
  // Takes a BMP file image. The headers, colour table, depth, compression and every offset and
  // size are checked against the data; top-down files are turned bottom-up and 16-bit bit
  // fields are honoured. On failure the block is kept (and freed by Release) but the bitmap has
  // no pixels.
  [[nodiscard]] bool SetFileImage(std::span<const uint8_t> file);
  // The same, except that a bottom-up file's pixels are not copied: the bitmap reads them where
  // they lie in `file`, which must outlive it. For a picture only read from (a copy's source);
  // top-down files are copied as SetFileImage does.
  [[nodiscard]] bool ViewFileImage(std::span<const uint8_t> file);
  // Why SetFileImage refuses a BMP file image, for the person who has to mend the file; empty
  // when it takes it.
  static std::string FileImageProblem(std::span<const uint8_t> file);
  // Loads a plain file or an archive entry ("ZLC3" data unpacked) and takes it as a BMP.
  [[nodiscard]] virtual bool Load(const LoadRequest& request);
  // Takes a picture from the program's own resource data: 4 unexamined bytes, the uint32
  // unpacked size, then a zlib stream. The result is the BMP reader's.
  [[nodiscard]] virtual bool LoadResource(const uint8_t* resource, size_t size);
  // Copies another bitmap's headers and colour table; the pixels are supplied later through
  // SetExternalPixels (a DIB section's memory, not owned).
  [[nodiscard]] bool CopyHeaders(const Bitmap& other);
  void SetExternalPixels(uint8_t* pixels);
  // 16 bits: declares the pixels 5-5-5 (headers and pixel format), without touching them.
  void UseDefaultMasks();
  // Writes the BMP file at the game path through a temporary file renamed into place (or into
  // the save under way on the calling thread, as WriteFileAtomically does).
  [[nodiscard]] virtual bool Save(const std::string& path);
  // The BMP file's bytes as Save writes them (external pixels included); empty when there is no
  // picture.
  std::vector<uint8_t> SavedFile() const;

  // Locks a rectangle inside the image (an all-zero rectangle means the whole image).
  [[nodiscard]] bool Lock(const Rect& rect);
  [[nodiscard]] bool Unlock();
  const BitmapLock& GetLock() const { return lock_; }
  // The pixels of a rectangle of a 32-bit ARGB picture with an alpha channel, for a reader or
  // writer that changes at most the rectangle's pixels, on the thread that owns the picture, and
  // holds nothing past its drawing (a sprite's draw). Empty when the image has no pixels, is
  // locked, has another layout or word-misaligned pixels, or does not hold the rectangle.
  // Inline: a sprite's every draw takes two.
  ArgbView ArgbPixels(const Rect& rect) {
    if (!HasPixels() || lock_.IsLocked() || bitsPerPixel_ != 32 || !pixelFormat_.IsArgb32() ||
        reinterpret_cast<uintptr_t>(pixels_) % 4 != 0 || !rect.IsValid() ||
        !rect.IsInside(imageRect_)) {
      return {};
    }
    // 32-bit rows are whole pixels long, stored bottom row first.
    const ptrdiff_t stride = stride_ / 4;
    uint32_t* const bottomRow = reinterpret_cast<uint32_t*>(pixels_);
    return ArgbView{bottomRow + (height_ - 1 - rect.top) * stride + rect.left,
                    -stride,
                    rect.Width(),
                    rect.Height(),
                    pixels_,
                    static_cast<size_t>(stride_) * static_cast<size_t>(height_)};
  }
  BitmapLock& GetLock() { return lock_; }

  // Copies a rectangle of a bitmap of the same depth to (x, y), clipped to both images; an
  // empty source rectangle means the whole source. Copies the colour table for 8 and 16 bits.
  [[nodiscard]] bool CopyRect(const Bitmap& source, int32_t x, int32_t y, Rect sourceRect);
  [[nodiscard]] bool Clone(const Bitmap& source);
  [[nodiscard]] bool SwapRedBlue();
  [[nodiscard]] bool FlipVertical();

  [[nodiscard]] bool SetPaletteEntry(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
  [[nodiscard]] bool SwapPaletteIndices(int32_t a, int32_t b);
  [[nodiscard]] bool RotatePalette(int32_t n);
  [[nodiscard]] bool ResizePalette(int32_t n);

  // 32 bits: empties the region, then adds one rectangle (x0, y, x1, y + 1) for every run of
  // pixels whose value differs from the key, row by row inside the rectangle (empty: the
  // whole image). False for another depth; true with an empty region when nothing can be read.
  bool ToRegion(uint32_t keyColor, GdiRegion& region, Rect rect);
  void SetColorKey(uint32_t argb);
  uint32_t GetColorKey() const { return colorKey_; }
  // Zeroes the image fields without freeing the block.
  void ClearFields();

  bool HasImage() const { return !storage_.empty(); }
  bool HasPixels() const { return pixels_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bitsPerPixel_; }
  int32_t RowBytes() const { return rowBytes_; }
  int32_t Stride() const { return stride_; }
  int32_t PaletteSize() const { return paletteSize_; }
  const Rect& ImageRect() const { return imageRect_; }
  const PixelFormat& GetPixelFormat() const { return pixelFormat_; }
  PixelFormat& GetPixelFormat() { return pixelFormat_; }
  // Stored rows, bottom row first.
  uint8_t* Pixels() { return pixels_; }
  const uint8_t* Pixels() const { return pixels_; }
  // Displayed row y (0 = top), or null outside the image.
  uint8_t* Row(int32_t y);
  const uint8_t* Row(int32_t y) const;
  // The 8-bit palette as 0x00RRGGBB words (empty for other depths).
  std::vector<uint32_t> Palette() const;
  // A copy of the whole block (headers, table and owned pixels).
  std::vector<uint8_t> FileImage() const;
  size_t PixelOffset() const { return pixelOffset_; }

 private:
  // The block starts lead_ bytes into the storage, so that its pixels (at `pixelOffset` into the
  // block) start on a cache line, as the rows of a DIB section do.
  uint8_t* Block() { return storage_.data() + lead_; }
  const uint8_t* Block() const { return storage_.data() + lead_; }
  size_t BlockSize() const { return storage_.empty() ? 0 : storage_.size() - lead_; }
  // Replaces the block with a copy of `bytes` whose pixels start `pixelOffset` bytes in
  // (storage failure: false, nothing kept).
  bool AssignBlock(const uint8_t* bytes, size_t size, size_t pixelOffset);
  bool Build(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t paletteSize,
             bool withPixels);
  bool TakeFileImage(std::span<const uint8_t> file, bool view);
  uint8_t* ColorTable() { return Block() + bmp::kColorTable; }
  const uint8_t* ColorTable() const { return Block() + bmp::kColorTable; }
  int32_t ColorTableBytes() const;
  // Fills a lock's fields for an area inside the image (not its colour table).
  void Describe(const Rect& area, BitmapLock& lock) const {
    lock.base = pixels_;
    lock.rect = area;
    lock.width = width_;
    lock.height = height_;
    lock.bitsPerPixel = bitsPerPixel_;
    lock.stride = stride_;
    lock.pixelFormat = &pixelFormat_;
    lock.bottomUp = true;
    // The area lies in the image: its top-left pixel, rows stored bottom first.
    lock.current = pixels_ + static_cast<int64_t>(height_ - 1 - area.top) * stride_ +
                   static_cast<int64_t>(area.left) * (bitsPerPixel_ / 8);
  }
  // Fills the image fields from the canonical block and its pixel offset.
  void ReadCanonicalFields();
  bool RebuildFrom(const std::vector<uint8_t>& file, const BitmapInfoHeader& info,
                   size_t tableOffset, int32_t paletteSize, uint32_t pixelOffset);

  uint32_t colorKey_ = 0;
  std::vector<uint8_t, os::CacheLineAllocator<uint8_t>> storage_;
  size_t lead_ = 0;
  size_t pixelOffset_ = 0;
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  int32_t rowBytes_ = 0;
  int32_t stride_ = 0;
  int32_t paletteSize_ = 0;
  Rect imageRect_;
  BitmapLock lock_;
  PixelFormat pixelFormat_;
  std::vector<uint32_t> lockPalette_;  // the palette as the current lock shows it
};

// Locks a bitmap for the lifetime of the guard.
class BitmapLockGuard {
 public:
  BitmapLockGuard(Bitmap* bitmap, const Rect& rect);
  ~BitmapLockGuard();
  BitmapLockGuard(const BitmapLockGuard&) = delete;
  BitmapLockGuard& operator=(const BitmapLockGuard&) = delete;
  bool IsLocked() const { return locked_; }

 private:
  Bitmap* bitmap_;
  bool locked_ = false;
};
