#include "platform/video/PngWriter.h"

#include <png.h>

#include <cstring>

#include "platform/os/ReplacementFile.h"

namespace video {

bool PngWriter::Encode(uint32_t width, uint32_t height, int32_t pitch, const uint8_t* pixels,
                       bool alpha, std::vector<uint8_t>* out) {
  if (pixels == nullptr || out == nullptr || width == 0 || height == 0) return false;
  // Packs the rows into the layout the encoder takes.
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> packed(static_cast<size_t>(width) * height * channels);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* to = packed.data() + static_cast<size_t>(y) * width * channels;
    for (uint32_t x = 0; x < width; ++x, from += 4, to += channels) std::memcpy(to, from, channels);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, packed.data(), 0, nullptr)) {
    return false;
  }
  out->resize(size);
  return png_image_write_to_memory(&image, out->data(), &size, 0, packed.data(), 0, nullptr) != 0;
}

bool PngWriter::WriteFile(const std::string& path, uint32_t width, uint32_t height, int32_t pitch,
                          const uint8_t* pixels, bool alpha) {
  std::vector<uint8_t> bytes;
  if (!Encode(width, height, pitch, pixels, alpha, &bytes)) return false;
  // Written whole beside the destination and renamed into place: nothing left at a temporary
  // name (a link, a FIFO) is written through or waited on.
  os::ReplacementFile file;
  return file.Begin(path) && file.Write(bytes) && file.Commit();
}

}  // namespace video
