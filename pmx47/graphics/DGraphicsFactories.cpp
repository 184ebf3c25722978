// The texture and surface side of DGraphics: creation, picture loading, render targets and the
// back buffer, capture, the cursor and the buffers.
#include <algorithm>
#include <vector>

#include "platform/video/TextureLoader.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/IndexBuffer.h"
#include "pmx47/graphics/SpriteCursor.h"
#include "pmx47/graphics/Surface.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/VertexBuffer.h"

// Doubles p from 1 until it reaches n: 600 gives 1024, 256 stays 256, and a zero or negative n
// skips the loop and gives 1. The test against 2^30 comes first because one more doubling would
// overflow a signed 32-bit integer.
int32_t DGraphics::NextPowerOfTwo(int32_t n) {
  if (n > (1 << 30)) return 0;
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Once the checks pass, surface is released before the device is asked, so a failed fetch does not
// leave it with its former contents. The device's own answer stays in lastResult beside the error
// code.
bool DGraphics::GetBackBuffer(Surface* surface) {
  if (!Begin() || surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  surface->Release();
  std::shared_ptr<video::VideoSurface> backBuffer;
  lastResult = device_->GetBackBuffer(&backBuffer);
  if (video::Failed(lastResult) || !surface->Attach(backBuffer, this)) {
    error.SetCode(kGetBackBufferFailed);
    return false;
  }
  SetFormatLayout(&surface->pixelFormat, surface->desc.format);
  surface->backBuffer = true;
  return true;
}

bool DGraphics::GetRenderTarget(Surface* surface, uint32_t index) {
  if (!Begin() || surface == nullptr) return false;
  surface->Release();
  std::shared_ptr<video::VideoSurface> target;
  lastResult = device_->GetRenderTarget(index, &target);
  if (video::Failed(lastResult) || !surface->Attach(target, this)) return false;
  SetFormatLayout(&surface->pixelFormat, surface->desc.format);
  // The slot can hold the back buffer or another texture's surface, so the flag is worked out by
  // comparing the textures, where GetBackBuffer can simply set it.
  surface->backBuffer = target->texture() == device_->backBufferTexture();
  return true;
}

// Builds destination as a system-memory surface of the target's exact size and format, then has
// the device copy the pixels over. The two arguments must be different objects, because
// destination is released before renderTarget's description and surface are used.
bool DGraphics::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
  if (!Begin() || renderTarget == nullptr || destination == nullptr ||
      renderTarget->surface == nullptr) {
    return false;
  }
  destination->Release();
  if (!CreateOffscreenSurface(destination, static_cast<int32_t>(renderTarget->desc.width),
                              static_cast<int32_t>(renderTarget->desc.height),
                              video::Pool::kSystemMem, renderTarget->desc.format)) {
    return false;
  }
  lastResult =
      device_->GetRenderTargetData(renderTarget->surface.get(), destination->surface.get());
  return !video::Failed(lastResult) && destination->GetDesc();
}

bool DGraphics::SetRenderTarget(Surface* surface, uint32_t index) {
  if (!Begin() || surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  lastResult = device_->SetRenderTarget(index, surface->surface);
  if (video::Failed(lastResult)) {
    error.SetCode(kSetRenderTargetFailed);
    return false;
  }
  return true;
}

// Copies the screen one to one into the top-left corner of the texture. With a 640x480 back buffer
// an empty texture usually becomes 1024x512, of which only 640x480 is filled. A failure in any of
// the steps after the first check is reported as kGetBackBufferFailed, replacing the code the
// called method set.
bool DGraphics::CaptureBackBuffer(Texture* texture) {
  if (!Begin() || texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // A sprite without a picture gets one of the screen's size, as a render target. A picture
  // that cannot take the whole screen fails the copy below and stays as it was: made anew, it
  // would show a corner of the screen in the sprite's quad, which keeps the old picture's size.
  if (texture->IsEmpty()) {
    if (!CreateTexture(texture, BackBufferWidth(), BackBufferHeight(), video::Pool::kDefault,
                       video::usage::kRenderTarget, video::Format::kX8R8G8B8)) {
      error.SetCode(kGetBackBufferFailed);
      return false;
    }
  }
  Surface backBuffer, level;
  const Rect whole(0, 0, BackBufferWidth(), BackBufferHeight());
  if (!GetBackBuffer(&backBuffer) || !texture->GetSurfaceLevel(&level) ||
      !level.CopyRect(&backBuffer, whole, whole)) {
    error.SetCode(kGetBackBufferFailed);
    return false;
  }
  texture->device = this;
  return true;
}

// Rounds the size up to powers of two but records the size asked for in imageInfo, so the picture
// can be told from the padding: 640x480 is held in a 1024x512 texture, or 1024x1024 where the
// device takes only squares. The texture object is untouched until the device has created the new
// one, so a failure before that keeps the old picture.
bool DGraphics::CreateTexture(Texture* texture, int32_t width, int32_t height, video::Pool pool,
                              uint32_t usage, video::Format format) {
  if (!Begin() || texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  int32_t w = NextPowerOfTwo(width), h = NextPowerOfTwo(height);
  if ((caps.textureCaps & video::texcaps::kSquareOnly) != 0) w = h = std::max(w, h);
  // Sizes come from scripts: anything the device cannot hold fails here.
  if (w == 0 || h == 0 || static_cast<uint32_t>(w) > caps.maxTextureWidth ||
      static_cast<uint32_t>(h) > caps.maxTextureHeight) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  std::shared_ptr<video::VideoTexture> created;
  lastResult = device_->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), usage,
                                      format, pool, &created);
  if (video::Failed(lastResult)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  texture->texture = std::move(created);
  texture->locked = false;
  SetFormatLayout(&texture->pixelFormat, format);
  texture->imageInfo = video::ImageInfo{};
  texture->imageInfo.width = static_cast<uint32_t>(width < 1 ? 1 : width);
  texture->imageInfo.height = static_cast<uint32_t>(height < 1 ? 1 : height);
  texture->imageInfo.format = format;
  texture->imageInfo.fileFormat = video::PictureFileFormat::kBmp;
  texture->device = this;
  if (!texture->GetLevelDesc()) return false;
  // Only default-pool textures join the registry of resources that a device reset has to deal
  // with; those of other pools are left out.
  if (pool == video::Pool::kDefault) resources_.AddTexture(texture);
  return true;
}

bool DGraphics::CreateOffscreenSurface(Surface* surface, int32_t width, int32_t height,
                                       video::Pool pool, video::Format format) {
  if (!Begin() || surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  std::shared_ptr<video::VideoSurface> created;
  // Sizes of zero or less become a device error before the cast, which would turn -1 into
  // 4294967295, and so share the failure path below. Unlike in CreateTexture, the size is not
  // rounded up.
  lastResult = width <= 0 || height <= 0
                   ? video::kErrInvalidCall
                   : device_->CreateOffscreenPlainSurface(static_cast<uint32_t>(width),
                                                          static_cast<uint32_t>(height), format,
                                                          pool, &created);
  if (video::Failed(lastResult)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  if (!surface->Attach(created, this)) return false;
  SetFormatLayout(&surface->pixelFormat, format);
  if (pool == video::Pool::kDefault) resources_.AddSurface(surface);
  return true;
}

// Turns the three ways of naming a picture into one LoadRequest. An entry takes precedence:
// fileName is then the archive, and archiveName is ignored whatever it holds.
bool DGraphics::LoadTexture(Texture* texture, const std::string& fileName,
                            const std::string& archiveName, const PackEntry* entry,
                            video::Pool pool, uint32_t usage, video::Format format) {
  LoadRequest request;
  if (archiveName.empty() && entry == nullptr) {
    request.name = fileName;
  } else if (entry != nullptr) {
    request.archive = fileName;
    request.entry = entry;
  } else {
    request.archive = archiveName;
    request.name = fileName;
  }
  return LoadTextureFrom(texture, std::move(request), pool, usage, format);
}

// The pool arrives as a plain number and must be the value of a video::Pool constant. The request
// is passed on by value, so the caller's copy keeps its unpack setting.
bool DGraphics::LoadTexture(Texture& texture, const LoadRequest& request, uint32_t pool,
                            uint32_t usage) {
  return LoadTextureFrom(&texture, request, static_cast<video::Pool>(pool), usage,
                         video::Format::kA8R8G8B8);
}

// Common path of both LoadTexture forms: reads the file or entry into memory, then decodes it
// through LoadTextureFromMemory. The texture is released before the file is read, so a failed read
// does not leave the old picture in place.
bool DGraphics::LoadTextureFrom(Texture* texture, LoadRequest request, video::Pool pool,
                                uint32_t usage, video::Format format) {
  if (!Begin() || texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  texture->Release();
  // The animation trailer is read from the data as stored; ZLC3 is unpacked afterwards.
  request.unpack = false;
  File file;
  if (!file.Load(request)) {
    error.SetCode(ErrorCode::kLoadFailed);
    return false;
  }
  if (!LoadTextureFromMemory(texture, file.GetData(), static_cast<size_t>(file.GetDataSize()), pool,
                             usage, format)) {
    return false;
  }
  // The names are set last, since LoadTextureFromMemory releases the texture once more and may
  // still fail. An entry supplies its own name, because the first LoadTexture form leaves
  // request.name empty for it.
  texture->fileName = request.entry != nullptr ? std::string(request.entry->Name()) : request.name;
  texture->packName = request.archive;
  return true;
}

namespace {

// The bytes of a picture converted at a time on its way into a texture: the picture is never
// held whole in the texture's format on the processor.
constexpr int32_t kBandBytes = 256 << 10;

// A record of `band` as an image of `rows` rows of `width` pixels in the texture's format, top
// to bottom, locked whole.
BitmapLock BandRecord(std::vector<uint8_t>& band, int32_t width, int32_t rows,
                      const Texture& texture) {
  // The record only points into band and at texture.pixelFormat, so both have to outlive it. Rows
  // follow each other without padding, which matches the pitch LoadBitmapTexture passes to
  // WriteRect.
  BitmapLock record;
  record.base = band.data();
  record.current = band.data();
  record.rect = Rect(0, 0, width, rows);
  record.width = width;
  record.height = rows;
  record.bitsPerPixel = video::BytesPerPixel(texture.levelDesc.format) * 8;
  record.stride = width * video::BytesPerPixel(texture.levelDesc.format);
  record.pixelFormat = &texture.pixelFormat;
  return record;
}

// Reads BMP data through Bitmap into a new texture (the picture at the top-left corner), a band
// of rows at a time, as a lock of the picture's rectangle would take it.
bool LoadBitmapTexture(DGraphics* graphics, Texture* texture, const uint8_t* data, size_t size,
                       video::Pool pool, uint32_t usage, video::Format format) {
  Bitmap bitmap;
  if (!bitmap.ViewFileImage(std::span<const uint8_t>(data, size)) ||
      !graphics->CreateTexture(texture, bitmap.Width(), bitmap.Height(), pool, usage, format)) {
    return false;
  }
  if (!texture->CanLock()) {
    graphics->error.SetCode(ErrorCode::kLockFailed);
    return false;
  }
  const int32_t width = bitmap.Width();
  const int32_t pitch = width * video::BytesPerPixel(texture->levelDesc.format);
  // For 640 pixels of 4 bytes the pitch is 2560 and 262144 / 2560 gives 102 rows, so a picture 480
  // rows high goes over in four bands of 102 and one of 72. The lower limit of 1 keeps the loop
  // advancing when a single row is larger than a band.
  const int32_t bandRows = std::max(1, kBandBytes / pitch);
  std::vector<uint8_t> band(static_cast<size_t>(std::min(bandRows, bitmap.Height())) *
                            static_cast<size_t>(pitch));
  for (int32_t top = 0; top < bitmap.Height(); top += bandRows) {
    const int32_t rows = std::min(bandRows, bitmap.Height() - top);
    // The source lock starts at row top while the band is filled from its own row 0; WriteRect
    // then puts the rows back at top. The guard ends with the loop body, before the next band is
    // locked.
    BitmapLockGuard from(&bitmap, Rect(0, top, width, top + rows));
    if (!from.IsLocked()) return false;
    BitmapLock into = BandRecord(band, width, rows, *texture);
    ImageEffect copy;
    copy.destination = &into;
    copy.source = &bitmap.GetLock();
    if (!copy.Apply(ImageEffect::kCopy)) return false;
    texture->lastResult = texture->texture->WriteRect(video::PixelRect{0, top, width, top + rows},
                                                      band.data(), pitch);
    if (video::Failed(texture->lastResult)) {
      graphics->error.SetCode(ErrorCode::kLockFailed);
      return false;
    }
  }
  return true;
}

}  // namespace

// Tries the video layer's loader first and falls back to LoadBitmapTexture when that fails on data
// starting with BM. If the fallback fails too, the caller gets kCreateFailed with the first
// loader's message, whatever code the fallback had set.
bool DGraphics::LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size,
                                      video::Pool pool, uint32_t usage, video::Format format) {
  if (!Begin() || texture == nullptr || data == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  texture->Release();
  (void)texture->animation.Parse(data, size);
  // ZLC3 data is unpacked after the trailer was read from the stored bytes.
  LzCompress unpacker;
  // Declared outside the block below because picture points into this buffer until the texture has
  // been created.
  std::unique_ptr<uint8_t[]> unpacked;
  const uint8_t* picture = data;
  size_t pictureSize = size;
  if (LzCompress::HasMagic(data, size)) {
    uint32_t statedSize = 0;
    if (LzCompress::CheckHeader(data, size, &statedSize)) {
      unpacked = unpacker.Uncompress(data + LzCompress::kHeaderSize, size - LzCompress::kHeaderSize,
                                     statedSize);
    }
    // Null means either a rejected header or a failed unpacking. Both end here, and the stored
    // bytes are not tried as a picture.
    if (unpacked == nullptr) {
      error.SetCode(ErrorCode::kCreateFailed);
      return false;
    }
    picture = unpacked.get();
    pictureSize = statedSize;
  }
  std::shared_ptr<video::VideoTexture> created;
  std::string message;
  lastResult = video::TextureLoader::CreateFromMemory(
      *device_, picture, pictureSize, usage, format, pool, &texture->imageInfo, &created, &message);
  if (!video::Failed(lastResult)) {
    texture->texture = std::move(created);
    texture->device = this;
  } else {
    const bool isBitmap = pictureSize >= 2 && picture[0] == 'B' && picture[1] == 'M';
    if (!isBitmap || !LoadBitmapTexture(this, texture, picture, pictureSize, pool, usage, format)) {
      error.SetCode(ErrorCode::kCreateFailed);
      error.message = message;
      return false;
    }
    lastResult = video::kOk;
  }
  // The format comes from the texture itself rather than from the argument, so the layout
  // describes what was actually created.
  SetFormatLayout(&texture->pixelFormat, texture->texture->LevelDesc().format);
  if (!texture->GetLevelDesc()) return false;
  if (pool == video::Pool::kDefault) resources_.AddTexture(texture);
  texture->device = this;
  return true;
}

// Loads the whole picture as a temporary texture, takes the frame list from its animation trailer
// and copies the frame rectangles into separate 32x32 textures. A picture without frames fails
// with kZeroError and another frame size with kInvalidValue, both before the cursor is changed.
bool DGraphics::LoadCursor(SpriteCursor* cursor, const std::string& fileName,
                           const std::string& archiveName, const PackEntry* entry) {
  if (!Begin()) return false;
  if (cursor == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  Texture picture;
  // The managed pool keeps this local texture out of resources_, which therefore never receives
  // the address of an object that dies with this function.
  if (!LoadTexture(&picture, fileName, archiveName, entry, video::Pool::kManaged, 0,
                   video::Format::kA8R8G8B8)) {
    return false;
  }
  Animation& frames = picture.animation;
  if (frames.FrameCount() == 0) {
    error.SetCode(ErrorCode::kZeroError);
    return false;
  }
  if (frames.frameWidth.value != 32 || frames.frameHeight.value != 32) {
    error.SetCode(ErrorCode::kInvalidValue);
    return false;
  }
  if (!frames.CopyTo(&cursor->animation)) return false;
  cursor->frameTextures.clear();
  for (const AnimeFrameEntry& frame : frames.frames) {
    auto texture = std::make_shared<Texture>();
    if (!CreateTexture(texture.get(), 32, 32, video::Pool::kScratch, 0, video::Format::kA8R8G8B8)) {
      cursor->frameTextures.clear();
      return false;
    }
    TextureLock from(&picture, frame.info.source);
    TextureLock into(texture.get(), Rect());
    if (!from.IsLocked() || !into.IsLocked()) continue;
    ImageEffect copy;
    copy.destination = &texture->lockRecord;
    copy.source = &picture.lockRecord;
    (void)copy.Apply(ImageEffect::kCopy);
    // This moves the shared pointer, not the Texture, so the address held by the lock stays valid
    // and the unlock at the end of the pass still reaches a live object.
    cursor->frameTextures.push_back(std::move(texture));
  }
  cursor->device = this;
  return true;
}

bool DGraphics::CreateVertexBuffer(VertexBuffer* buffer, uint32_t count, uint32_t stride,
                                   uint32_t fvf) {
  if (!Begin() || buffer == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  buffer->Release();
  // Computed in 64 bits so that an oversized request is noticed: 0x10000000 vertices of 28 bytes
  // need 0x1C0000000 bytes, which 32 bits would cut to 0xC0000000. Such a request fails without
  // reaching the device.
  const uint64_t bytes = uint64_t{count} * stride;
  lastResult = bytes > 0xFFFFFFFFu ? video::kErrInvalidCall
                                   : device_->CreateVertexBuffer(static_cast<uint32_t>(bytes), fvf,
                                                                 &buffer->buffer);
  if (video::Failed(lastResult)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  if (!buffer->GetDesc()) return false;
  buffer->count = count;
  buffer->stride = stride;
  buffer->fvf = fvf;
  return true;
}

bool DGraphics::CreateIndexBuffer(IndexBuffer* buffer, uint32_t count) {
  if (!Begin() || buffer == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  buffer->Release();
  // An index takes 2 bytes, so the largest count accepted, 0x7FFFFFFF, gives 0xFFFFFFFE bytes.
  // Anything above fails before the multiplication can wrap.
  lastResult = count > 0x7FFFFFFFu ? video::kErrInvalidCall
                                   : device_->CreateIndexBuffer(count * 2, &buffer->buffer);
  if (video::Failed(lastResult)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  if (!buffer->GetDesc()) return false;
  buffer->count = count;
  return true;
}
