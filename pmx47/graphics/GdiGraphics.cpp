#include "pmx47/graphics/GdiGraphics.h"

#include <cstring>
#include <vector>

#include "platform/video/FrameSink.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/GdiObjects.h"
#include "pmx47/graphics/GdiSprite.h"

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

}  // namespace

bool GdiGraphics::CreateSurface(GdiSprite* sprite, int32_t width, int32_t height,
                                int32_t bitsPerPixel) {
  if (sprite == nullptr || !sprite->image_.Create(width, height, bitsPerPixel)) {
    return false;
  }
  sprite->Renew();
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
  sprite->Renew();
  sprite->fileName = request.name;
  sprite->packName = request.archive;
  sprite->Bind(this);
  sprite->SetPosition(0, 0);
  sprite->ResetSize();
  if (sprite->GetSourceRect() == Rect()) {
    sprite->ResetSourceRect();
  }
  sprite->blendType = BlendTypeForDepth(picture.BitsPerPixel());
  return true;
}

bool GdiGraphics::CreateFont(GdiFont* font, const std::string& faceName, int32_t height,
                             int32_t weight, bool italic) {
  return font != nullptr && font->Create(faceName, height, weight, italic, false, false);
}

bool GdiGraphics::ClearBackBuffer(uint32_t argb) {
  if (backBuffer_ == nullptr || !backBuffer_->HasImage()) {
    return false;
  }
  // The engine's colour word is 0xAARRGGBB; the brush takes 0x00BBGGRR.
  const uint32_t colorRef = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
  return backBuffer_->Image().Dc().FillRect(backBuffer_->GetImageRect(), colorRef);
}

bool GdiGraphics::Present(bool clearAfter) {
  if (backBuffer_ == nullptr || !backBuffer_->HasImage()) {
    return false;
  }
  gdi::Dib* section = backBuffer_->Image().Section();
  const int32_t w = section->Width(), h = section->Height();
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = pixels.data() + static_cast<size_t>(y) * w;
    if (section->BitsPerPixel() == 32) {
      std::memcpy(row, section->Row(y), static_cast<size_t>(w) * 4);
      for (int32_t x = 0; x < w; ++x) {
        row[x] |= 0xFF000000u;
      }
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      row[x] = section->GetArgb(x, y);
    }
  }
  if (sink_ != nullptr) {
    video::Frame frame;
    frame.width = static_cast<uint32_t>(w);
    frame.height = static_cast<uint32_t>(h);
    frame.pitch = w * 4;
    frame.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    frame.index = presented_;
    sink_->OnFrame(frame);
  }
  ++presented_;
  return !clearAfter || ClearBackBuffer(kClearColor);
}

bool GdiGraphics::ToggleFullScreen() {
  windowed_ = !windowed_;
  return true;
}
