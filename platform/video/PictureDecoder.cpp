#include "platform/video/PictureDecoder.h"

#include <png.h>
#include <stb_image.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace video {

namespace {

bool SizeOk(uint32_t width, uint32_t height, uint32_t maxSide, std::string* error) {
  if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
    if (error)
      *error =
          "picture size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
    return false;
  }
  return true;
}

std::optional<Picture> DecodePng(const uint8_t* data, size_t size, std::string* error,
                                 uint32_t maxSide) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    if (error) *error = std::string("PNG: ") + image.message;
    return std::nullopt;
  }
  if (!SizeOk(image.width, image.height, maxSide, error)) {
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

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

struct JpegReader {
  jpeg_decompress_struct info;
  JpegError error;
};

// The two functions below hold only plain locals across setjmp. Both destroy the decompressor
// on failure.
bool JpegReadHeader(JpegReader* reader, const uint8_t* data, size_t size) {
  reader->info.err = jpeg_std_error(&reader->error.manager);
  reader->error.manager.error_exit = JpegExit;
  reader->error.manager.emit_message = JpegSilence;
  reader->error.message[0] = 0;
  if (setjmp(reader->error.jump)) {
    jpeg_destroy_decompress(&reader->info);
    return false;
  }
  jpeg_create_decompress(&reader->info);
  jpeg_mem_src(&reader->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&reader->info, TRUE);
  reader->info.out_color_space = JCS_EXT_BGRA;
  return true;
}

bool JpegReadPixels(JpegReader* reader, uint8_t* pixels) {
  if (setjmp(reader->error.jump)) {
    jpeg_destroy_decompress(&reader->info);
    return false;
  }
  jpeg_start_decompress(&reader->info);
  while (reader->info.output_scanline < reader->info.output_height) {
    JSAMPROW row =
        pixels + static_cast<size_t>(reader->info.output_scanline) * reader->info.output_width * 4;
    jpeg_read_scanlines(&reader->info, &row, 1);
  }
  jpeg_finish_decompress(&reader->info);
  jpeg_destroy_decompress(&reader->info);
  return true;
}

std::optional<Picture> DecodeJpeg(const uint8_t* data, size_t size, std::string* error,
                                  uint32_t maxSide) {
  JpegReader reader;
  if (!JpegReadHeader(&reader, data, size)) {
    if (error) *error = std::string("JPEG: ") + reader.error.message;
    return std::nullopt;
  }
  // Output size equals the image size: no scaling is asked for.
  if (!SizeOk(reader.info.image_width, reader.info.image_height, maxSide, error)) {
    jpeg_destroy_decompress(&reader.info);
    return std::nullopt;
  }
  Picture picture;
  picture.fileFormat = PictureFileFormat::kJpg;
  picture.width = reader.info.image_width;
  picture.height = reader.info.image_height;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  if (!JpegReadPixels(&reader, picture.pixels.data())) {
    if (error) *error = std::string("JPEG: ") + reader.error.message;
    return std::nullopt;
  }
  return picture;
}

std::optional<Picture> DecodeStb(const uint8_t* data, size_t size, std::string* error,
                                 uint32_t maxSide) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int length = static_cast<int>(size);
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    if (error) *error = "unknown picture format";
    return std::nullopt;
  }
  if (!SizeOk(static_cast<uint32_t>(width), static_cast<uint32_t>(height), maxSide, error)) {
    return std::nullopt;
  }
  stbi_uc* rgba = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (rgba == nullptr) {
    if (error) *error = std::string("picture: ") + stbi_failure_reason();
    return std::nullopt;
  }
  Picture picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.hasAlpha = channels == 2 || channels == 4;
  picture.fileFormat = PictureFileFormat::kOther;
  picture.pixels.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
  stbi_image_free(rgba);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    std::swap(picture.pixels[i], picture.pixels[i + 2]);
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
  if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size, error, maxSide);
  if (data[0] == 'B' && data[1] == 'M') {
    if (error) *error = "BMP data is read through the bitmap class";
    return std::nullopt;
  }
  if (IsRefusedFormat(data, size)) {
    if (error) *error = "picture format not supported";
    return std::nullopt;
  }
  return DecodeStb(data, size, error, maxSide);
}

}  // namespace video
