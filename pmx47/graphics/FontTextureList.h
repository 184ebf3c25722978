#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pmx47/base/ClassError.h"
#include "pmx47/graphics/FontTexture.h"

class DGraphics;
class Texture;

// The device's glyph atlases, one per key, shared by every sprite font of the device. Atlases
// are as wide as the device allows up to 1024, in the first of A8, A4R4G4B4 and A8R8G8B8 that the
// device takes; they start an eighth as high as wide and double their height whenever every cell
// is taken, up to square, so that a face that draws a few dozen characters holds a few rows of
// cells, not a megabyte. They live until the list is cleared (when the device goes). Script
// thread only.
class FontTextureList {
 public:
  FontTextureList() : error("FontTextureList", {}) {}
  ~FontTextureList() { Clear(); }
  FontTextureList(const FontTextureList&) = delete;
  FontTextureList& operator=(const FontTextureList&) = delete;

  void SetDevice(DGraphics* device) { device_ = device; }
  DGraphics* device() const { return device_; }

  // The last atlas made for the key, or null.
  std::shared_ptr<FontTexture> Find(const FontTextureKey& key) const;
  // A new atlas for the key with cells of `cellSize` pixels; null (code 2) without a device,
  // for a cell size of zero or less or larger than the atlas, or when no format works.
  std::shared_ptr<FontTexture> Create(const FontTextureKey& key, int32_t cellSize);
  // Has the device make the texture of a new atlas now, for the next atlas of that kind to
  // take (see VideoDevice::PrepareTexture); false without a device or format.
  bool PrepareAtlasTexture(bool mipmapped);
  // Doubles the height of the atlas, its glyphs staying in their cells (a caller with quads of
  // the atlas queued draws them first: their texture coordinates are of the old height). False,
  // and nothing changed, when it is as large as atlases get or the larger texture cannot be made.
  bool Grow(FontTexture& atlas);
  // Drops every atlas and forgets the device.
  void Clear();
  size_t Count() const { return atlases_.size(); }
  // Changes whenever atlases are dropped, so holders of an atlas know to look it up again.
  uint64_t generation() const { return generation_; }

  ClassError error;

 private:
  // The texture of an atlas, `width` by `height`, in the first format the device takes; false
  // when none works.
  bool CreateAtlasTexture(Texture* texture, int32_t width, int32_t height, bool mipmapped);
  struct AtlasSize {
    int32_t width, height;
  };
  // As large as the device allows, up to 1024 x 1024; needs a device.
  AtlasSize Size() const;
  // The size a new atlas starts at, with at least one row of cells.
  AtlasSize FirstSize(int32_t cellSize) const;

  std::vector<std::shared_ptr<FontTexture>> atlases_;
  DGraphics* device_ = nullptr;
  uint64_t generation_ = 0;
};
