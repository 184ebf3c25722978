#include "platform/movie/MovieDecoder.h"

#include "platform/os/PlatformModule.h"

namespace movie {

std::unique_ptr<MovieDecoder> MovieDecoder::Create(std::string* why) {
  static os::ModuleOf<MovieModule> module("libkvr_ffmpeg.so", "movies");
  const MovieModule* table = module.Get(why);
  return table != nullptr ? table->newDecoder() : nullptr;
}

}  // namespace movie
