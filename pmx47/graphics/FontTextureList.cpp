#include "pmx47/graphics/FontTextureList.h"

#include <algorithm>
#include <cstring>

#include "pmx47/graphics/DGraphics.h"

namespace {

constexpr int32_t kLargestAtlas = 1024;
// A new atlas is this share of its largest height.
constexpr int32_t kFirstHeightShare = 8;
constexpr video::Format kAtlasFormats[] = {video::Format::kA8, video::Format::kA4R4G4B4,
                                           video::Format::kA8R8G8B8};

uint32_t Usage(bool mipmapped) {
  return mipmapped ? video::usage::kAutoGenMipmap : 0;
}

}  // namespace

std::shared_ptr<FontTexture> FontTextureList::Find(const FontTextureKey& key) const {
  for (auto it = atlases_.rbegin(); it != atlases_.rend(); ++it) {
    if ((*it)->key() == key) return *it;
  }
  return nullptr;
}

std::shared_ptr<FontTexture> FontTextureList::Create(const FontTextureKey& key, int32_t cellSize) {
  error.SetCode(ErrorCode::kNone);
  if (device_ == nullptr || cellSize <= 0) {
    error.SetCode(ErrorCode::kCreateFailed);
    return nullptr;
  }
  if (cellSize > Size().width || cellSize > Size().height) {
    error.SetCode(ErrorCode::kCreateFailed);
    return nullptr;
  }
  const AtlasSize size = FirstSize(cellSize);
  auto atlas = std::make_shared<FontTexture>(key, cellSize);
  if (!CreateAtlasTexture(&atlas->texture, size.width, size.height, key.mipmapped) ||
      atlas->Capacity() == 0) {
    error.SetCode(ErrorCode::kCreateFailed);
    return nullptr;
  }
  atlases_.push_back(atlas);
  return atlas;
}

FontTextureList::AtlasSize FontTextureList::Size() const {
  const video::DeviceCaps& caps = device_->caps;
  if (caps.maxTextureWidth > static_cast<uint32_t>(kLargestAtlas)) {
    return {kLargestAtlas, kLargestAtlas};
  }
  return {static_cast<int32_t>(caps.maxTextureWidth), static_cast<int32_t>(caps.maxTextureHeight)};
}

FontTextureList::AtlasSize FontTextureList::FirstSize(int32_t cellSize) const {
  const AtlasSize largest = Size();
  int32_t height = std::max(largest.height / kFirstHeightShare, 1);
  while (height < cellSize) height *= 2;
  return {largest.width, std::min(height, largest.height)};
}

bool FontTextureList::Grow(FontTexture& atlas) {
  const auto width = static_cast<int32_t>(atlas.texture.levelDesc.width);
  const auto height = static_cast<int32_t>(atlas.texture.levelDesc.height);
  if (device_ == nullptr || atlas.texture.IsEmpty() || height >= Size().height) return false;
  Texture larger;
  if (!CreateAtlasTexture(&larger, width, std::min(height * 2, Size().height),
                          atlas.key().mipmapped) ||
      larger.levelDesc.format != atlas.texture.levelDesc.format) {
    return false;
  }
  const Rect whole(0, 0, width, height);
  {
    TextureLock from(&atlas.texture, whole), to(&larger, whole);
    if (!from.IsLocked() || !to.IsLocked()) return false;
    const size_t rowBytes =
        static_cast<size_t>(width) * static_cast<size_t>(atlas.texture.lockRecord.BytesPerPixel());
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(larger.lockRecord.RectRow(y), atlas.texture.lockRecord.RectRow(y), rowBytes);
    }
  }
  // The atlas keeps its Texture object (entries point at it) and takes the larger texture.
  std::swap(atlas.texture.texture, larger.texture);
  std::swap(atlas.texture.levelDesc, larger.levelDesc);
  std::swap(atlas.texture.imageInfo, larger.imageInfo);
  return true;
}

bool FontTextureList::CreateAtlasTexture(Texture* texture, int32_t width, int32_t height,
                                         bool mipmapped) {
  if (device_ == nullptr) return false;
  for (const video::Format format : kAtlasFormats) {
    if (!device_->CheckTextureFormat(format)) continue;
    if (device_->CreateTexture(texture, width, height, video::Pool::kManaged, Usage(mipmapped),
                               format)) {
      return true;
    }
  }
  return false;
}

bool FontTextureList::PrepareAtlasTexture(bool mipmapped) {
  video::VideoDevice* device = device_ != nullptr ? device_->GetDevice() : nullptr;
  if (device == nullptr) return false;
  const AtlasSize size = FirstSize(1);
  for (const video::Format format : kAtlasFormats) {
    if (!device_->CheckTextureFormat(format)) continue;
    return !video::Failed(device->PrepareTexture(static_cast<uint32_t>(size.width),
                                                 static_cast<uint32_t>(size.height),
                                                 Usage(mipmapped), format, video::Pool::kManaged));
  }
  return false;
}

void FontTextureList::Clear() {
  atlases_.clear();
  device_ = nullptr;
  ++generation_;
}
