/*
 * Keeps a picture as one BMP block in memory: headers, then a palette or masks, then bottom-up
 * rows. Build lays out an empty block and ReadCanonicalFields derives the size, stride and pixel
 * pointer from its headers. Load and LoadResource unpack their data and pass it to SetFileImage,
 * where ReadFileLayout checks the file before Build runs and the rows are copied. The pixels may
 * instead lie outside the block, so pixel code goes through pixels_ or Row. Most operations first
 * reset the error code with Set(0) and set another when they fail.
 */
#include "pmx47/graphics/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>

#include "pmx47/base/File.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/graphics/GdiObjects.h"

namespace {

constexpr int32_t kMaxDimension = 32768;
constexpr int32_t kMaxPalette = 256;

bool IsSupportedDepth(int32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rounds a row up to a multiple of 4 bytes, as BMP rows require: 5 pixels of 24 bits take 15 bytes
// and get a stride of 16.
int64_t StrideFor(int32_t bits, int32_t width) {
  const int64_t rowBytes = static_cast<int64_t>(bits / 8) * width;
  return (rowBytes + 3) & ~int64_t{3};
}

// Sizes what lies between headers and pixels: four bytes a palette entry at 8 bits, the channel
// masks at 16, nothing at 24 or 32.
int32_t TableBytesFor(int32_t bits, int32_t paletteSize) {
  if (bits == 8) {
    return paletteSize * 4;
  }
  return bits == 16 ? static_cast<int32_t>(kBitmapMaskTableSize) : 0;
}

// A usable 16-bit channel mask: non-zero, one run of ones, inside the low 16 bits.
bool IsContiguousMask16(uint32_t mask) {
  // Zero has to go first: countr_zero would give 32, and shifting a 32-bit value by 32 is
  // undefined.
  if (mask == 0 || mask > 0xFFFF) {
    return false;
  }
  // With the trailing zeros gone, a single run of ones shares no bit with itself plus one: 0x03E0
  // becomes 0x1F, and 0x1F & 0x20 is 0. A gap shows up: 5 & 6 is 4.
  const uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

// What ReadFileLayout learns about a file. The default masks are 5-5-5 and stay in force for a
// 16-bit file that carries none of its own.
struct FileLayout {
  BitmapInfoHeader info;
  int32_t height = 0;  // rows, positive
  bool topDown = false;
  int32_t paletteSize = 0;
  size_t tableOffset = 0;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  uint32_t pixelOffset = 0;
};

// Checks a BMP file image against its own size; fills the layout when it can be read.
bool ReadFileLayout(std::span<const uint8_t> file, FileLayout& out) {
  const size_t size = file.size();
  // The size test comes first so that the signature and both headers can be read, and so that the
  // subtraction below cannot wrap.
  if (size < kBitmapHeadersSize || file[0] != 'B' || file[1] != 'M') {
    return false;
  }
  const BitmapInfoHeader info = ReadBitmapInfoHeader(file.data());
  if (info.size < kBitmapInfoHeaderSize || info.size > size - kBitmapFileHeaderSize) {
    return false;
  }
  const int32_t bits = info.bitCount;
  if (!IsSupportedDepth(bits) || info.width < 0 || info.width > kMaxDimension ||
      info.height < -kMaxDimension || info.height > kMaxDimension) {
    return false;
  }
  out.info = info;
  out.topDown = info.height < 0;
  // The range check above has already refused INT32_MIN, whose negation would overflow.
  out.height = info.height < 0 ? -info.height : info.height;
  out.tableOffset = kBitmapFileHeaderSize + info.size;
  size_t tableEnd = out.tableOffset;
  if (info.compression == kBitmapCompressionBitFields) {
    // The three masks follow a 40-byte header, or lie inside a longer one, at offset 54.
    if (bits != 16 && bits != 32) {
      return false;
    }
    // The table ends at the header's end or the masks' end, whichever is later, so the pixel
    // offset check below covers both header forms.
    tableEnd = std::max(tableEnd, bmp::kColorTable + kBitmapMaskTableSize);
    if (tableEnd > size) {
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      out.masks[i] = ReadLe32(file.data() + bmp::kColorTable + 4 * i);
    }
    // 32-bit pixels are copied without conversion, so no other channel order is accepted. 16-bit
    // masks may vary, but each must be one run and no two may overlap.
    if (bits == 32) {
      if (out.masks[0] != 0xFF0000 || out.masks[1] != 0xFF00 || out.masks[2] != 0xFF) {
        return false;
      }
    } else if (!IsContiguousMask16(out.masks[0]) || !IsContiguousMask16(out.masks[1]) ||
               !IsContiguousMask16(out.masks[2]) || (out.masks[0] & out.masks[1]) != 0 ||
               (out.masks[0] & out.masks[2]) != 0 || (out.masks[1] & out.masks[2]) != 0) {
      return false;
    }
  } else if (info.compression != kBitmapCompressionRgb) {
    return false;
  }
  if (bits == 8) {
    if (info.colorsUsed > kMaxPalette) {
      return false;
    }
    // A count of 0 in the header means the full 256 entries.
    out.paletteSize = info.colorsUsed == 0 ? kMaxPalette : static_cast<int32_t>(info.colorsUsed);
    tableEnd = out.tableOffset + static_cast<size_t>(out.paletteSize) * 4;
  }
  out.pixelOffset = ReadLe32(file.data() + bmp::kPixelOffset);
  // Needs 64 bits: 32768 by 32768 pixels of 4 bytes is 4294967296, one more than a uint32_t holds.
  const uint64_t pixelBytes = static_cast<uint64_t>(StrideFor(bits, info.width)) * out.height;
  // The offset is compared with the size before it is subtracted from it, so the last test cannot
  // wrap. Pixels that start inside the headers or table are refused.
  return out.pixelOffset >= tableEnd && out.pixelOffset <= size &&
         pixelBytes <= size - out.pixelOffset;
}

}  // namespace

Bitmap::Bitmap() : Error("Bitmap") {}

Bitmap::~Bitmap() {
  Bitmap::Release();
}

void Bitmap::Release() {
  Set(0);
  storage_.clear();
  // clear keeps the capacity; this asks for the memory itself to be given back.
  storage_.shrink_to_fit();
  ClearFields();
  pixelFormat_ = PixelFormat();
  colorKey_ = 0;
}

// Replaces the storage with a zeroed block and copies the bytes in, if there are any. The bytes
// must not come from this bitmap's own storage, which is overwritten first. On a failed allocation
// the storage is left empty.
bool Bitmap::AssignBlock(const uint8_t* bytes, size_t size, size_t pixelOffset) {
  // Padding in front puts the pixels at a multiple of 64 from the start of the storage: a pixel
  // offset of 54 gives a lead of 10.
  lead_ = (64 - pixelOffset % 64) % 64;
  try {
    storage_.assign(size + lead_, 0);
  } catch (const std::bad_alloc&) {
    storage_.clear();
    return false;
  }
  if (bytes != nullptr && size != 0) {
    std::memcpy(Block(), bytes, size);
  }
  return true;
}

// Copies the block alone. When the pixels lie outside it, that is just headers and table;
// SavedFile joins the two.
std::vector<uint8_t> Bitmap::FileImage() const {
  return HasImage() ? std::vector<uint8_t>(Block(), Block() + BlockSize()) : std::vector<uint8_t>();
}

// Resets what was derived from the block but leaves storage_ and lead_ alone, so a caller must
// deal with those itself.
void Bitmap::ClearFields() {
  pixelOffset_ = 0;
  pixels_ = nullptr;
  width_ = height_ = bitsPerPixel_ = rowBytes_ = stride_ = paletteSize_ = 0;
  imageRect_ = Rect();
  lock_.Clear();
}

bool Bitmap::Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t paletteSize) {
  return Build(width, height, bitsPerPixel, paletteSize, /*withPixels=*/true);
}

bool Bitmap::CreateHeaders(int32_t width, int32_t height, int32_t bitsPerPixel,
                           int32_t paletteSize) {
  return Build(width, height, bitsPerPixel, paletteSize, /*withPixels=*/false);
}

// Arguments are checked before Release, so a refused size or depth (code 20) leaves the old image
// in place. A block that is too large or cannot be allocated (code 19) is found after it and
// leaves the bitmap empty.
bool Bitmap::Build(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t paletteSize,
                   bool withPixels) {
  Set(0);
  if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension ||
      !IsSupportedDepth(bitsPerPixel)) {
    Set(20);
    return false;
  }
  if (bitsPerPixel == 8 && (paletteSize < 0 || paletteSize > kMaxPalette)) {
    Set(20);
    return false;
  }
  Release();
  // At 8 bits a palette size of 0 asks for all 256 entries; at other depths the argument is
  // ignored.
  const int32_t palette = bitsPerPixel != 8 ? 0 : (paletteSize == 0 ? kMaxPalette : paletteSize);
  const int64_t stride = StrideFor(bitsPerPixel, width);
  const uint64_t pixelOffset = kBitmapHeadersSize + TableBytesFor(bitsPerPixel, palette);
  const uint64_t blockSize = pixelOffset + static_cast<uint64_t>(stride) * height;
  if (blockSize > kMaxBlockBytes) {
    Set(19);
    return false;
  }
  // Without pixels the allocation stops at the pixel offset, while the header below still states
  // the size of the complete file.
  if (!AssignBlock(nullptr, withPixels ? blockSize : pixelOffset, pixelOffset)) {
    Set(19);
    return false;
  }
  // The block arrives zeroed, so header fields not written here stay 0, which for the compression
  // field means plain RGB.
  uint8_t* b = Block();
  b[0] = 'B';
  b[1] = 'M';
  WriteLe32(b + bmp::kFileSize, static_cast<uint32_t>(blockSize));
  WriteLe32(b + bmp::kPixelOffset, static_cast<uint32_t>(pixelOffset));
  WriteLe32(b + bmp::kInfoSize, kBitmapInfoHeaderSize);
  WriteLe32(b + bmp::kWidth, static_cast<uint32_t>(width));
  WriteLe32(b + bmp::kHeight, static_cast<uint32_t>(height));
  WriteLe16(b + bmp::kPlanes, 1);
  WriteLe16(b + bmp::kBitCount, static_cast<uint16_t>(bitsPerPixel));
  // 16-bit images carry their masks in the block from the start, 5-5-5 here; TakeFileImage
  // overwrites them with the file's own.
  if (bitsPerPixel == 16) {
    WriteLe32(b + bmp::kCompression, kBitmapCompressionBitFields);
    WriteLe32(b + bmp::kColorTable, 0x7C00);
    WriteLe32(b + bmp::kColorTable + 4, 0x03E0);
    WriteLe32(b + bmp::kColorTable + 8, 0x001F);
  }
  if (bitsPerPixel == 8) {
    WriteLe32(b + bmp::kColorsUsed, palette == kMaxPalette ? 0 : static_cast<uint32_t>(palette));
  }
  ReadCanonicalFields();
  // ReadCanonicalFields has just pointed pixels_ at the end of a block that holds no pixels. It
  // stays null until SetExternalPixels supplies some.
  if (!withPixels) pixels_ = nullptr;
  return true;
}

// Has to run after the block is replaced, because pixels_ points into it and the other fields
// mirror its headers. It expects the form Build writes: a positive height and, at 16 bits, masks
// in the table.
void Bitmap::ReadCanonicalFields() {
  const BitmapInfoHeader info = ReadBitmapInfoHeader(Block());
  width_ = info.width;
  height_ = info.height;
  bitsPerPixel_ = info.bitCount;
  rowBytes_ = bitsPerPixel_ / 8 * width_;
  stride_ = static_cast<int32_t>(StrideFor(bitsPerPixel_, width_));
  paletteSize_ = 0;
  if (bitsPerPixel_ == 8) {
    paletteSize_ = info.colorsUsed == 0 ? kMaxPalette : static_cast<int32_t>(info.colorsUsed);
  }
  imageRect_ = Rect(0, 0, width_, height_);
  pixelOffset_ = ReadLe32(Block() + bmp::kPixelOffset);
  pixels_ = Block() + pixelOffset_;
  if (bitsPerPixel_ == 16) {
    pixelFormat_.Set(16, 0, ReadLe32(ColorTable()), ReadLe32(ColorTable() + 4),
                     ReadLe32(ColorTable() + 8));
  } else {
    pixelFormat_.SetFromBitCount(bitsPerPixel_);
  }
  lock_.Clear();
}

bool Bitmap::SetFileImage(std::span<const uint8_t> file) {
  return TakeFileImage(file, /*view=*/false);
}

bool Bitmap::ViewFileImage(std::span<const uint8_t> file) {
  return TakeFileImage(file, /*view=*/true);
}

// Releases the old image before looking at the file, so the span must not point into this bitmap's
// own block, and a failure does not bring the old image back.
bool Bitmap::TakeFileImage(std::span<const uint8_t> file, bool view) {
  Set(0);
  Release();
  if (file.empty()) {
    Set(1);
    return false;
  }
  FileLayout layout;
  if (!ReadFileLayout(file, layout)) {
    // An unreadable file is still stored as raw bytes while the derived fields stay cleared. Code
    // 20 reports the bad file, 19 that even this copy could not be allocated.
    Set(AssignBlock(file.data(), file.size(), /*pixelOffset=*/0) ? 20 : 19);
    return false;
  }
  // A bottom-up file's rows are laid out as the bitmap keeps them: a view reads them in place.
  const bool inPlace = view && !layout.topDown;
  if (!Build(layout.info.width, layout.height, layout.info.bitCount, layout.paletteSize,
             /*withPixels=*/!inPlace)) {
    return false;
  }
  if (bitsPerPixel_ == 8) {
    std::memcpy(ColorTable(), file.data() + layout.tableOffset,
                static_cast<size_t>(paletteSize_) * 4);
  } else if (bitsPerPixel_ == 16) {
    for (int i = 0; i < 3; ++i) {
      WriteLe32(ColorTable() + 4 * i, layout.masks[i]);
    }
    pixelFormat_.Set(16, 0, layout.masks[0], layout.masks[1], layout.masks[2]);
  }
  if (inPlace) {
    // Only read through: the view's callers lock it as a source.
    SetExternalPixels(const_cast<uint8_t*>(file.data() + layout.pixelOffset));
    return true;
  }
  // Rows of a top-down file are turned over: with 3 rows, stored row 0 goes to row 2. File and
  // block share one stride, and since rowBytes_ is copied rather than the stride, the padding
  // stays zero.
  for (int32_t stored = 0; stored < height_; ++stored) {
    const int32_t target = layout.topDown ? height_ - 1 - stored : stored;
    std::memcpy(pixels_ + static_cast<int64_t>(target) * stride_,
                file.data() + layout.pixelOffset + static_cast<int64_t>(stored) * stride_,
                static_cast<size_t>(rowBytes_));
  }
  return true;
}

// Runs the real reader on a temporary bitmap, so the verdict matches what loading would do. An
// empty result means the file can be read.
std::string Bitmap::FileImageProblem(std::span<const uint8_t> file) {
  Bitmap bitmap;
  if (bitmap.ViewFileImage(file)) return {};
  return "a BMP file whose headers, depth, compression or sizes the engine does not read";
}

bool Bitmap::Load(const LoadRequest& request) {
  Set(0);
  Release();
  // The caller's request is const, so a copy carries the forced unpack flag.
  LoadRequest unpacked = request;
  unpacked.unpack = true;
  File file;
  if (!file.Load(unpacked) || file.GetData() == nullptr) {
    Set(4);
    return false;
  }
  const uint8_t* data = file.GetData();
  // Copied rather than viewed, since file goes out of scope on return.
  return SetFileImage(std::span<const uint8_t>(data, static_cast<size_t>(file.GetDataSize())));
}

bool Bitmap::LoadResource(const uint8_t* resource, size_t size) {
  Set(0);
  Release();
  // At least the 8-byte prefix must be present; this also keeps size - 8 from wrapping.
  if (resource == nullptr || size < 8) {
    Set(1);
    return false;
  }
  // The unpacked size is stored at offset 4 and the packed data starts at offset 8. The size is
  // bounded before it is used for unpacking.
  const uint32_t stated = ReadLe32(resource + 4);
  if (stated == 0 || stated > kMaxBlockBytes) {
    Set(20);
    return false;
  }
  LzCompress inflater;
  std::unique_ptr<uint8_t[]> data = inflater.Uncompress(resource + 8, size - 8, stated);
  if (data == nullptr) {
    Set(4);
    return false;
  }
  return SetFileImage(std::span<const uint8_t>(data.get(), stated));
}

bool Bitmap::ToRegion(uint32_t keyColor, GdiRegion& region, Rect rect) {
  Set(0);
  // The region is emptied first, so a bitmap of another depth returns false with an empty region
  // rather than the caller's old one.
  region.Create(0, 0, 0, 0);
  if (bitsPerPixel_ != 32) {
    return false;
  }
  BitmapLockGuard guard(this, rect);
  if (!guard.IsLocked()) {
    return true;
  }
  const Rect area = lock_.rect;
  // Each row is cut into runs of pixels that differ from the key, and each run joins the region as
  // a rectangle one row high. With key K, the row K A A K B adds columns 1 to 3 and 4 to 5, right
  // edge exclusive. The comparison takes all 32 bits, so the alpha byte must match the key too.
  for (int32_t y = 0; y < area.Height(); ++y) {
    const uint8_t* row = lock_.RectRow(y);
    int32_t x = 0;
    while (x < area.Width()) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      if (pixel == keyColor) {
        ++x;
        continue;
      }
      const int32_t start = x;
      for (; x < area.Width(); ++x) {
        std::memcpy(&pixel, row + 4 * x, 4);
        if (pixel == keyColor) {
          break;
        }
      }
      // Rows and columns count from the locked rectangle, so its corner is added to get back to
      // image coordinates.
      const int32_t top = area.top + y;
      (void)region.Or(GdiRegion(area.left + start, top, area.left + x, top + 1));
    }
  }
  return true;
}

bool Bitmap::CopyHeaders(const Bitmap& other) {
  Set(0);
  Release();
  if (!other.HasImage() || !other.HasPixels()) {
    return false;
  }
  // Copying up to the pixel offset takes the headers and table and none of the pixels.
  if (!AssignBlock(other.Block(), other.pixelOffset_, other.pixelOffset_)) {
    Set(19);
    return false;
  }
  ReadCanonicalFields();
  // The source's format also brings its replicated colour key, which the headers do not hold.
  pixelFormat_ = other.pixelFormat_;
  pixels_ = nullptr;
  return true;
}

// The caller keeps ownership. The memory must hold height_ rows of stride_ bytes, bottom row
// first, because Row and SavedFile read it that way. A lock is dropped because it describes the
// former pixels.
void Bitmap::SetExternalPixels(uint8_t* pixels) {
  pixels_ = pixels;
  lock_.Clear();
}

// Table and pixelFormat_ change together so that they agree; the pixels themselves are not
// converted.
void Bitmap::UseDefaultMasks() {
  if (bitsPerPixel_ != 16 || !HasImage()) {
    return;
  }
  WriteLe32(ColorTable(), 0x7C00);
  WriteLe32(ColorTable() + 4, 0x03E0);
  WriteLe32(ColorTable() + 8, 0x001F);
  pixelFormat_.SetFromBitCount(16);
}

std::vector<uint8_t> Bitmap::SavedFile() const {
  if (!HasImage() || !HasPixels()) return {};
  const uint64_t pixelBytes = static_cast<uint64_t>(stride_) * height_;
  // Headers and pixels are joined from two places because pixels_ may point outside the block.
  std::vector<uint8_t> file(Block(), Block() + pixelOffset_);
  WriteLe32(file.data() + bmp::kFileSize, static_cast<uint32_t>(pixelOffset_ + pixelBytes));
  file.insert(file.end(), pixels_, pixels_ + pixelBytes);
  return file;
}

bool Bitmap::Save(const std::string& path) {
  Set(0);
  if (path.empty() || !HasImage() || !HasPixels()) {
    Set(1);
    return false;
  }
  const std::vector<uint8_t> file = SavedFile();
  // The folders of a game path are found without regard to case, as the game expects.
  if (!WriteFileAtomically(
          path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
    Set(6);
    return false;
  }
  return true;
}

// One lock at a time: a second is refused with code 9. A rectangle of four zeros means the whole
// image; one that reaches outside the image is refused with code 20.
bool Bitmap::Lock(const Rect& rect) {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  if (lock_.IsLocked()) {
    Set(9);
    return false;
  }
  const bool whole = rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
  const Rect area = whole ? imageRect_ : rect;
  if (!area.IsValid() || !area.IsInside(imageRect_)) {
    Set(20);
    return false;
  }
  Describe(area, lock_);
  // Only 8-bit images have a colour table to show.
  if (bitsPerPixel_ == 8) {
    // A copy taken at this moment, so palette changes made during the lock do not show in it.
    // lock_.palette points into this vector, which therefore must stay unchanged until Unlock.
    lockPalette_ = Palette();
  } else {
    lockPalette_.clear();
  }
  lock_.palette = lockPalette_.empty() ? nullptr : lockPalette_.data();
  lock_.paletteSize = static_cast<int32_t>(lockPalette_.size());
  return true;
}

bool Bitmap::Unlock() {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  if (!lock_.IsLocked()) {
    Set(11);
    return false;
  }
  // Nothing is written back here; dropping the description is enough.
  lock_.Clear();
  return true;
}

// Counts y from the top although rows are stored bottom first: with 3 rows, y = 0 lies two strides
// into the pixels. A row outside the image gives null.
uint8_t* Bitmap::Row(int32_t y) {
  if (pixels_ == nullptr || y < 0 || y >= height_) {
    return nullptr;
  }
  return pixels_ + static_cast<int64_t>(height_ - 1 - y) * stride_;
}

const uint8_t* Bitmap::Row(int32_t y) const {
  return const_cast<Bitmap*>(this)->Row(y);
}

int32_t Bitmap::ColorTableBytes() const {
  return TableBytesFor(bitsPerPixel_, paletteSize_);
}

std::vector<uint32_t> Bitmap::Palette() const {
  std::vector<uint32_t> palette;
  if (bitsPerPixel_ != 8 || !HasImage()) {
    return palette;
  }
  palette.resize(static_cast<size_t>(paletteSize_));
  for (int32_t i = 0; i < paletteSize_; ++i) {
    // The entry's fourth byte is masked off, leaving 0x00RRGGBB.
    palette[i] = ReadLe32(ColorTable() + 4 * i) & 0x00FFFFFFu;
  }
  return palette;
}

// Clips first to the source, then to this image; when nothing remains it returns true without
// copying. Depths must match, as pixels are moved unconverted.
bool Bitmap::CopyRect(const Bitmap& source, int32_t x, int32_t y, Rect sourceRect) {
  Set(0);
  if (!HasPixels() || !source.HasPixels()) {
    Set(1);
    return false;
  }
  if (source.bitsPerPixel_ != bitsPerPixel_) {
    Set(20);
    return false;
  }
  if (sourceRect.left == 0 && sourceRect.top == 0 && sourceRect.right == 0 &&
      sourceRect.bottom == 0) {
    sourceRect = source.imageRect_;
  }
  // The source rectangle is cut to the source image, moving the destination with its corner.
  Rect cut = sourceRect;
  cut.Intersect(source.imageRect_);
  if (!cut.IsValid()) {
    return true;
  }
  // If the source rectangle starts at -5 and x is 10, the cut starts at 0 and the destination
  // moves to 15. The sum is 64-bit because it may leave the int32_t range; the test below brings
  // it back within range before the casts.
  const int64_t movedX = static_cast<int64_t>(x) + cut.left - sourceRect.left;
  const int64_t movedY = static_cast<int64_t>(y) + cut.top - sourceRect.top;
  if (movedX >= width_ || movedY >= height_ || movedX + cut.Width() <= 0 ||
      movedY + cut.Height() <= 0) {
    return true;  // lands outside this image
  }
  x = static_cast<int32_t>(movedX);
  y = static_cast<int32_t>(movedY);
  sourceRect = cut;
  if (!imageRect_.ClipBlit(x, y, sourceRect)) {
    return true;
  }
  const size_t bytes = static_cast<size_t>(sourceRect.Width()) * (bitsPerPixel_ / 8);
  const size_t sourceOffset = static_cast<size_t>(sourceRect.left) * (bitsPerPixel_ / 8);
  const size_t targetOffset = static_cast<size_t>(x) * (bitsPerPixel_ / 8);
  // Rows in the direction that keeps an overlapping copy within one bitmap correct.
  const bool downward = &source != this || y <= sourceRect.top;
  const int32_t rows = sourceRect.Height();
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t row = downward ? i : rows - 1 - i;
    // memmove, since within one bitmap source and target can be the same row and overlap sideways.
    std::memmove(Row(y + row) + targetOffset, source.Row(sourceRect.top + row) + sourceOffset,
                 bytes);
  }
  // Copied values mean nothing without their palette or masks, so the table comes along even for a
  // partial copy, and pixels outside the rectangle are then read through it too. The shorter table
  // sets the length: 256 entries into 16 copies 64 bytes.
  if (&source != this && (bitsPerPixel_ == 8 || bitsPerPixel_ == 16)) {
    const int32_t tableBytes = std::min(ColorTableBytes(), source.ColorTableBytes());
    std::memcpy(ColorTable(), source.ColorTable(), static_cast<size_t>(tableBytes));
    if (bitsPerPixel_ == 16) {
      pixelFormat_ = source.pixelFormat_;
    }
  }
  return true;
}

bool Bitmap::Clone(const Bitmap& source) {
  // Create would release the source's pixels before they could be copied.
  if (&source == this) {
    Set(0);
    return true;
  }
  // A released source has depth 0, so Create refuses it and this bitmap keeps its image.
  if (!Create(source.width_, source.height_, source.bitsPerPixel_, source.paletteSize_)) {
    return false;
  }
  return CopyRect(source, 0, 0, Rect());
}

bool Bitmap::SwapRedBlue() {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  if (bitsPerPixel_ != 24) {
    Set(20);
    return false;
  }
  for (int32_t y = 0; y < height_; ++y) {
    // The pointer is fetched again for each row because padding may follow the last pixel.
    uint8_t* p = Row(y);
    for (int32_t x = 0; x < width_; ++x, p += 3) {
      std::swap(p[0], p[2]);
    }
  }
  return true;
}

bool Bitmap::FlipVertical() {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  // Stops at half the height, or the rows would be swapped back. With 5 rows, 0 and 1 trade places
  // with 4 and 3, and row 2 stays.
  for (int32_t y = 0; y < height_ / 2; ++y) {
    std::swap_ranges(Row(y), Row(y) + stride_, Row(height_ - 1 - y));
  }
  return true;
}

bool Bitmap::SetPaletteEntry(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  Set(0);
  if (!HasImage() || bitsPerPixel_ != 8) {
    Set(1);
    return false;
  }
  if (index < 0 || index >= paletteSize_) {
    Set(15);
    return false;
  }
  uint8_t* entry = ColorTable() + 4 * index;
  // Entries are stored blue, green, red, zero, the order in which Palette reads them as
  // 0x00RRGGBB.
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
  entry[3] = 0;
  return true;
}

// Exchanges two palette entries and renumbers the pixels to match, so the picture looks the same.
bool Bitmap::SwapPaletteIndices(int32_t a, int32_t b) {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  if (bitsPerPixel_ != 8 || a < 0 || b < 0 || a >= paletteSize_ || b >= paletteSize_ || a == b) {
    Set(20);
    return false;
  }
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int32_t x = 0; x < width_; ++x) {
      if (p[x] == a) {
        p[x] = static_cast<uint8_t>(b);
      } else if (p[x] == b) {
        p[x] = static_cast<uint8_t>(a);
      }
    }
  }
  std::swap_ranges(ColorTable() + 4 * a, ColorTable() + 4 * a + 4, ColorTable() + 4 * b);
  return true;
}

bool Bitmap::RotatePalette(int32_t n) {
  Set(0);
  if (!HasPixels() || paletteSize_ == 0) {
    Set(bitsPerPixel_ != 8 && HasPixels() ? 20 : 1);
    return false;
  }
  const int32_t size = paletteSize_;
  // Brings any n, negative too, into 0 to size - 1: with 16 entries, -3 becomes 13.
  const int32_t shift = ((n % size) + size) % size;
  if (shift == 0) {
    return true;
  }
  // Entries are overwritten in place, so the rotation reads from a copy.
  std::vector<uint8_t> old(ColorTable(), ColorTable() + 4 * size);
  for (int32_t i = 0; i < size; ++i) {
    // Entry i takes the old entry shift places before it, and the pixels below move up by the same
    // shift. With 16 entries and a shift of 13, old entry 3 lands at 0 and pixel 3 becomes 0, so
    // its colour is kept.
    std::memcpy(ColorTable() + 4 * i, old.data() + 4 * ((i - shift + size) % size), 4);
  }
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int32_t x = 0; x < width_; ++x) {
      p[x] = static_cast<uint8_t>((p[x] + shift) % size);
    }
  }
  return true;
}

// The pixels start right after the palette, so a new size needs a new block, which is filled and
// then taken over. Added entries are zero, and pixel values are not remapped when the palette
// shrinks.
bool Bitmap::ResizePalette(int32_t n) {
  Set(0);
  if (!HasPixels()) {
    Set(1);
    return false;
  }
  if (n < 1 || n > kMaxPalette) {
    Set(15);
    return false;
  }
  if (bitsPerPixel_ != 8) {
    Set(20);
    return false;
  }
  Bitmap resized;
  if (!resized.Create(width_, height_, 8, n)) {
    Set(resized.GetCode());
    return false;
  }
  std::memcpy(resized.ColorTable(), ColorTable(),
              static_cast<size_t>(std::min(n, paletteSize_)) * 4);
  std::memcpy(resized.pixels_, pixels_, static_cast<size_t>(stride_) * height_);
  // lead_ has to move with storage_, as it tells where the block starts. ReadCanonicalFields then
  // points pixels_ into the block taken over, even if the pixels were external before.
  storage_ = std::move(resized.storage_);
  lead_ = resized.lead_;
  ReadCanonicalFields();
  // The temporary has given its storage away, so its pointer into it is cleared.
  resized.ClearFields();
  return true;
}

// Depends on the current depth, so it has to follow creation or loading, and Release resets the
// key. The pattern repeats the key over 8 bytes: index 0x1F gives 0x1F in each of them. At 24 bits
// it stays 0, since 3-byte pixels do not divide 8 bytes evenly.
void Bitmap::SetColorKey(uint32_t argb) {
  Set(0);
  uint64_t pattern = 0;
  switch (bitsPerPixel_) {
    case 8:
      colorKey_ = argb & 0xFF;  // a palette index
      pattern = colorKey_ * 0x0101010101010101ull;
      break;
    case 16:
      colorKey_ = pixelFormat_.PackColor16(argb);
      pattern = colorKey_ * 0x0001000100010001ull;
      break;
    case 24:
      colorKey_ = argb & 0x00FFFFFFu;
      break;
    case 32:
      colorKey_ = argb & 0x00FFFFFFu;
      pattern = colorKey_ * 0x0000000100000001ull;
      break;
    default:
      colorKey_ = 0;
      break;
  }
  pixelFormat_.replicatedColorKey = pattern;
}

// A null bitmap is accepted and simply leaves the guard unlocked, so callers check IsLocked before
// using the pixels.
BitmapLockGuard::BitmapLockGuard(Bitmap* bitmap, const Rect& rect) : bitmap_(bitmap) {
  if (bitmap_ != nullptr) {
    locked_ = bitmap_->Lock(rect);
  }
}

BitmapLockGuard::~BitmapLockGuard() {
  // Unlocks just what this guard locked; if its Lock failed because another holder had the bitmap,
  // that lock stays.
  if (bitmap_ != nullptr && locked_) {
    locked_ = false;
    (void)bitmap_->Unlock();
  }
}
