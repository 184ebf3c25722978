#include "pmx47/graphics/FontTextureList.h"

#include "pmx47/graphics/DGraphics.h"

namespace {

constexpr int32_t kLargestAtlas = 1024;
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
  const AtlasSize size = Size();
  if (cellSize > size.width || cellSize > size.height) {
    error.SetCode(ErrorCode::kCreateFailed);
    return nullptr;
  }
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
  const AtlasSize size = Size();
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
