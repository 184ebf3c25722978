#include "platform/video/PictureDecoder.h"

#include <png.h>

#include <cstring>

#include "platform/os/PlatformModule.h"
#include "platform/video/PictureModule.h"

namespace video {

namespace {

std::optional<Picture> DecodePng(const uint8_t* data, size_t size, std::string* error,
                                 uint32_t maxSide) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    if (error) *error = std::string("PNG: ") + image.message;
    return std::nullopt;
  }
  if (!PictureSizeOk(image.width, image.height, maxSide, error)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  picture.fileFormat = PictureFileFormat::kPng;
  image.format = PNG_FORMAT_BGRA;
  picture.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    if (error) *error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

// Formats whose stb_image readers in the packaged version can read past the data on damaged
// input (found by fuzzing): portable any-maps, GIF, Photoshop, Radiance and Softimage pictures.
// Game pictures are BMP, PNG, JPEG or TGA; these are refused rather than risked.
bool IsRefusedFormat(const uint8_t* data, size_t size) {
  auto starts = [&](const char* magic, size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
  };
  if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') return true;
  return starts("GIF8", 4) || starts("8BPS", 4) || starts("#?", 2) || starts("\x53\x80\xF6\x34", 4);
}

// The JPEG and TGA readers, the module opened by the first such picture; null with why (on
// standard error once, without `error`) when it cannot be.
const PictureModule* Readers(std::string* error) {
  static os::ModuleOf<PictureModule> module("libkvr_pictures.so", "JPEG and TGA pictures");
  std::string why;
  const PictureModule* readers = module.Get(error != nullptr ? &why : nullptr);
  if (readers == nullptr && error != nullptr) *error = why;
  return readers;
}

}  // namespace

std::optional<Picture> PictureDecoder::Decode(const uint8_t* data, size_t size, std::string* error,
                                              uint32_t maxSide) {
  if (data == nullptr || size < 2) {
    if (error) *error = "no picture data";
    return std::nullopt;
  }
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
    return DecodePng(data, size, error, maxSide);
  }
  if (data[0] == 0xFF && data[1] == 0xD8) {
    const PictureModule* readers = Readers(error);
    return readers != nullptr ? readers->decodeJpeg(data, size, error, maxSide) : std::nullopt;
  }
  if (data[0] == 'B' && data[1] == 'M') {
    if (error) *error = "BMP data is read through the bitmap class";
    return std::nullopt;
  }
  if (IsRefusedFormat(data, size)) {
    if (error) *error = "picture format not supported";
    return std::nullopt;
  }
  const PictureModule* readers = Readers(error);
  return readers != nullptr ? readers->decodeStb(data, size, error, maxSide) : std::nullopt;
}

}  // namespace video
