#include "pmx47/graphics/FontTextureList.h"

#include "pmx47/graphics/DGraphics.h"

namespace {

constexpr int32_t kLargestAtlas = 1024;
constexpr video::Format kAtlasFormats[] = {video::Format::kA8, video::Format::kA4R4G4B4,
                                           video::Format::kA8R8G8B8};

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
  int32_t width = kLargestAtlas, height = kLargestAtlas;
  if (device_->caps.maxTextureWidth <= static_cast<uint32_t>(kLargestAtlas)) {
    width = static_cast<int32_t>(device_->caps.maxTextureWidth);
    height = static_cast<int32_t>(device_->caps.maxTextureHeight);
  }
  if (cellSize > width || cellSize > height) {
    error.SetCode(ErrorCode::kCreateFailed);
    return nullptr;
  }
  auto atlas = std::make_shared<FontTexture>(key, cellSize);
  const uint32_t usage = key.mipmapped ? video::usage::kAutoGenMipmap : 0;
  for (const video::Format format : kAtlasFormats) {
    if (!device_->CheckTextureFormat(format)) continue;
    if (!device_->CreateTexture(&atlas->texture, width, height, video::Pool::kManaged, usage,
                                format)) {
      continue;
    }
    if (atlas->Capacity() == 0) break;
    atlases_.push_back(atlas);
    return atlas;
  }
  error.SetCode(ErrorCode::kCreateFailed);
  return nullptr;
}

void FontTextureList::Clear() {
  atlases_.clear();
  device_ = nullptr;
  ++generation_;
}
