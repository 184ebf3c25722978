// The JPEG and TGA readers of the picture module (PictureModule.h).
#include <stb_image.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/os/PlatformModule.h"
#include "platform/video/PictureModule.h"

namespace video {

namespace {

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
  if (!PictureSizeOk(reader.info.image_width, reader.info.image_height, maxSide, error)) {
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
  if (!PictureSizeOk(static_cast<uint32_t>(width), static_cast<uint32_t>(height), maxSide, error)) {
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

}  // namespace

}  // namespace video

namespace {

constexpr video::PictureModule kModule{&video::DecodeJpeg, &video::DecodeStb};

}  // namespace

KVR_MODULE_ENTRY() {
  return &kModule;
}
