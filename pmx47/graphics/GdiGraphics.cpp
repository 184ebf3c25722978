/*
 * Sets up sprites for GDI drawing and passes finished frames on. Creating or loading a sprite's
 * picture fills its image, binds it to this device and picks a blend type from the colour depth;
 * bytes that are not a BMP can be turned into a message naming their format. Present converts the
 * back buffer's section to opaque 32-bit pixels in a buffer kept here, hands them to the sink,
 * counts the frame and may then clear. Clearing and presenting need a back buffer that has an
 * image.
 */
#include "pmx47/graphics/GdiGraphics.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/video/FrameSink.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/FontGlyph.h"
#include "pmx47/graphics/GdiObjects.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/GdiSpriteFont.h"

bool GdiGraphics::Init(int32_t width, int32_t height, int32_t refreshRate) {
  width_ = width;
  height_ = height;
  refreshRate_ = refreshRate;
  windowed_ = true;
  return true;
}

namespace {

int32_t BlendTypeForDepth(int32_t bitsPerPixel) {
  return bitsPerPixel == 32 ? 0 : 10;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> start) {
  return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// A TGA file has no signature at its start: its 18-byte header is known by values that fit
// together (a colour map or none, a known image type, sizes above 0, a known depth), or its
// last 18 bytes are the "TRUEVISION-XFILE." footer of newer files.
bool IsTga(std::span<const uint8_t> bytes) {
  constexpr size_t kHeaderBytes = 18;
  if (bytes.size() < kHeaderBytes) return false;
  static constexpr char kFooter[] = "TRUEVISION-XFILE.";  // its NUL ends the footer too
  // The footer is 18 bytes with its NUL, so this takes at least 36 bytes, and header and footer
  // cannot overlap.
  if (bytes.size() >= kHeaderBytes + sizeof(kFooter) &&
      std::memcmp(bytes.data() + bytes.size() - sizeof(kFooter), kFooter, sizeof(kFooter)) == 0) {
    return true;
  }
  const uint8_t colorMapType = bytes[1];
  const uint8_t imageType = bytes[2];
  const uint8_t mapEntryBits = bytes[7];
  // Sizes are stored low byte first: 0x40, 0x01 gives 0x40 | 0x0100 = 320.
  const uint32_t width = bytes[12] | bytes[13] << 8;
  const uint32_t height = bytes[14] | bytes[15] << 8;
  const uint8_t pixelBits = bytes[16];
  const auto oneOf = [](uint8_t value, std::initializer_list<uint8_t> known) {
    return std::find(known.begin(), known.end(), value) != known.end();
  };
  if (width == 0 || height == 0) return false;
  // With a colour map the pixels are indices, so only the mapped image types fit, raw (1) or
  // run-length coded (9), and the size of the map's entries is checked as well.
  if (colorMapType == 1) {
    return oneOf(imageType, {1, 9}) && oneOf(mapEntryBits, {15, 16, 24, 32}) &&
           oneOf(pixelBits, {8, 16});
  }
  return colorMapType == 0 && oneOf(imageType, {2, 3, 10, 11}) &&
         oneOf(pixelBits, {8, 15, 16, 24, 32});
}

// The name of the picture format the bytes are in, of those the Direct3D mode also reads;
// null for none of them.
const char* OtherPictureFormat(std::span<const uint8_t> bytes) {
  // The formats with a fixed signature are tried first; the TGA test can rest on plausible header
  // values alone, so it comes last.
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "PNG";
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return "JPEG";
  if (IsTga(bytes)) return "TGA";
  return nullptr;
}

}  // namespace

bool GdiGraphics::CreateSurface(GdiSprite* sprite, int32_t width, int32_t height,
                                int32_t bitsPerPixel) {
  // The image is made before the rest is touched, so a failure leaves the sprite's binding and
  // blend type as they were.
  if (sprite == nullptr || !sprite->image_.Create(width, height, bitsPerPixel)) {
    return false;
  }
  sprite->Bind(this);
  sprite->ResetSize();
  sprite->ResetSourceRect();
  sprite->blendType = BlendTypeForDepth(bitsPerPixel);
  return true;
}

bool GdiGraphics::InitSprite(GdiSprite* sprite, int32_t width, int32_t height, uint32_t argb) {
  if (sprite == nullptr) {
    return false;
  }
  sprite->Bind(this);
  const Rect area(0, 0, width, height);
  sprite->SetSourceRect(area);
  sprite->StoreSourceRect(area);
  sprite->SetColor(ArgbColor(argb));
  sprite->blendType = 3;
  return true;
}

bool GdiGraphics::LoadSprite(GdiSprite* sprite, const LoadRequest& request) {
  if (sprite == nullptr) {
    return false;
  }
  Bitmap picture;
  if (!picture.Load(request) || !sprite->image_.CreateFromBitmap(picture)) {
    return false;
  }
  // A picture without frames is still a picture: the animation's result is not needed.
  (void)sprite->animation.Load(request.name, request.archive);
  sprite->fileName = request.name;
  sprite->packName = request.archive;
  sprite->Bind(this);
  sprite->SetPosition(0, 0);
  sprite->ResetSize();
  // A source rectangle that is already set is kept; only an empty one becomes the whole picture.
  if (sprite->GetSourceRect() == Rect()) {
    sprite->ResetSourceRect();
  }
  sprite->blendType = BlendTypeForDepth(picture.BitsPerPixel());
  return true;
}

std::string GdiGraphics::PictureProblem(const uint8_t* data, size_t size) {
  // A null pointer counts as no bytes, whatever the size says, and so ends in the last message.
  const std::span<const uint8_t> bytes(data, data == nullptr ? 0 : size);
  if (StartsWith(bytes, {'B', 'M'})) return Bitmap::FileImageProblem(bytes);
  const std::string only = "GDI mode loads BMP pictures only; ";
  if (const char* format = OtherPictureFormat(bytes)) return only + "this is a " + format;
  return only + "this file does not begin with \"BM\" as BMP files do";
}

bool GdiGraphics::CreateFont(GdiFont* font, const std::string& faceName, int32_t height,
                             int32_t weight, bool italic) {
  return font != nullptr && font->Create(faceName, height, weight, italic, false, false);
}

bool GdiGraphics::CreateFont(GdiSpriteFont* font, const std::string& faceName, int32_t height,
                             int32_t weight, bool italic) {
  if (font == nullptr || !CreateFont(&font->font, faceName, height, weight, italic)) return false;
  font->gdiDevice_ = this;
  // Taken from the finished font, so it has to wait until creation has succeeded; on failure the
  // sprite font keeps its old device and cell size.
  font->cellSize_ = FontGlyph::CellSizeOf(font->font);
  return true;
}

// Red and blue change places on the way to the brush: 0xFF112233 is filled as 0x00332211.
bool GdiGraphics::ClearBackBuffer(uint32_t argb) {
  if (backBuffer_ == nullptr || !backBuffer_->HasImage()) {
    return false;
  }
  // The engine's colour word is 0xAARRGGBB; the brush takes 0x00BBGGRR.
  const uint32_t colorRef = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
  return backBuffer_->Image().Dc().FillRect(backBuffer_->GetImageRect(), colorRef);
}

bool GdiGraphics::Present(bool clearAfter, const Rect& area) {
  if (backBuffer_ == nullptr || !backBuffer_->HasImage()) {
    return false;
  }
  // The frame is sent before the count goes up, so the first one has index 0. Presents without a
  // sink are counted too.
  if (sink_ != nullptr) {
    sink_->OnFrame(FrameOf(*backBuffer_->Image().Section(), area));
  }
  ++presented_;
  // A failed clear gives false although the frame has already gone out.
  return !clearAfter || ClearBackBuffer(kClearColor);
}

video::Frame GdiGraphics::FrameOf(const gdi::Dib& section, const Rect& area) {
  const int32_t w = section.Width(), h = section.Height();
  // The frame's pixels are kept from one present to the next: a frame is only read while the
  // sink takes it.
  framePixels_.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = framePixels_.data() + static_cast<size_t>(y) * w;
    // 32-bit rows only need their alpha byte set, 0x00123456 becoming 0xFF123456; other depths go
    // through GetArgb pixel by pixel.
    if (section.BitsPerPixel() == 32) {
      const auto* from = reinterpret_cast<const uint32_t*>(section.Row(y));
      for (int32_t x = 0; x < w; ++x) row[x] = from[x] | 0xFF000000u;
      continue;
    }
    for (int32_t x = 0; x < w; ++x) row[x] = section.GetArgb(x, y);
  }
  video::Frame frame;
  frame.width = static_cast<uint32_t>(w);
  frame.height = static_cast<uint32_t>(h);
  frame.pitch = w * 4;
  frame.pixels = reinterpret_cast<const uint8_t*>(framePixels_.data());
  frame.index = presented_;
  frame.destination = video::PixelRect{area.left, area.top, area.right, area.bottom};
  return frame;
}

bool GdiGraphics::ToggleFullScreen() {
  windowed_ = !windowed_.load();
  return true;
}

bool GdiGraphics::StretchBilinear(GdiSprite* destination, GdiSprite* source) {
  // Source and destination must differ, since writing in place would change pixels that are still
  // to be read.
  if (destination == nullptr || source == nullptr || destination == source ||
      !destination->HasImage() || !source->HasImage()) {
    return false;
  }
  Bitmap& to = destination->Image().GetBitmap();
  Bitmap& from = source->Image().GetBitmap();
  if (to.BitsPerPixel() != 32 || from.BitsPerPixel() != 32) {
    return false;
  }
  const int32_t dw = to.Width(), dh = to.Height(), sw = from.Width(), sh = from.Height();
  // Source pixels per destination pixel: 320 stretched to 640 gives 0.5, so column 3 samples at
  // 1.5, an even mix of source columns 1 and 2.
  const float stepX = static_cast<float>(sw) / static_cast<float>(dw);
  const float stepY = static_cast<float>(sh) / static_cast<float>(dh);
  const auto pixel = [&](int32_t x, int32_t y) {
    uint32_t value;
    // Past the edge the neighbour is the edge pixel itself: in that example column 639 samples at
    // 319.5, and sx + 1 = 320 becomes 319. The clamp also catches rounding drift from adding the
    // step again and again.
    std::memcpy(&value, from.Row(std::min(y, sh - 1)) + 4 * std::min(x, sw - 1), 4);
    return value;
  };
  float y = 0.0f;
  for (int32_t i = 0; i < dh; ++i, y += stepY) {
    const int32_t sy = static_cast<int32_t>(y);
    const float fy = y - static_cast<float>(sy);
    float x = 0.0f;
    uint8_t* row = to.Row(i);
    for (int32_t j = 0; j < dw; ++j, x += stepX) {
      const int32_t sx = static_cast<int32_t>(x);
      const float fx = x - static_cast<float>(sx);
      const uint32_t c00 = pixel(sx, sy), c01 = pixel(sx + 1, sy);
      const uint32_t c10 = pixel(sx, sy + 1), c11 = pixel(sx + 1, sy + 1);
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const auto channel = [shift](uint32_t c) {
          return static_cast<float>((c >> shift) & 0xFFu);
        };
        const float top = channel(c00) * (1.0f - fx) + channel(c01) * fx;
        const float bottom = channel(c10) * (1.0f - fx) + channel(c11) * fx;
        // The cast drops the fraction, so 100.5 becomes 100. Alpha is not blended: the loop stops
        // below bit 24 and out starts opaque.
        out |= static_cast<uint32_t>(top * (1.0f - fy) + bottom * fy) << shift;
      }
      std::memcpy(row + 4 * j, &out, 4);
    }
  }
  return true;
}
