#pragma once

#include <optional>

#include "platform/video/PixelStore.h"
#include "pmx47/base/Buffer.h"

// The in-memory store of a surface's pixels kept across a device reset and used to copy
// between pools: a 16-byte header ("KVRP", width, height, device format) and the rows.
namespace stored_image {

bool Save(const video::PixelStore& pixels, Buffer* buffer);
// The stored pixels, or a picture file (PNG, JPEG, BMP, ...) decoded; nullopt for other data.
std::optional<video::PixelStore> Load(const uint8_t* data, size_t size);

}  // namespace stored_image
