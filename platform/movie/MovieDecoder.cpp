/*
 * Wraps opened host files as movie sources and gets decoders from a module loaded at run time;
 * Open joins the two by handing the wrapped file over to the decoder's OpenSource.
 */
#include "platform/movie/MovieDecoder.h"

#include "platform/os/HostFile.h"
#include "platform/os/PlatformModule.h"

namespace movie {

namespace {

class HostMovieFile final : public MovieSource {
 public:
  // The name comes from file_ because the parameter is already moved from, so file_ must stay
  // declared before name_.
  explicit HostMovieFile(os::HostFile file) : file_(std::move(file)), name_(file_.HostPath()) {}
  int64_t Read(void* buffer, size_t size) override { return file_.Read(buffer, size); }
  int64_t Seek(int64_t distance, Origin origin) override {
    return file_.Seek(distance, origin == Origin::kBegin     ? os::HostFile::Origin::kBegin
                                : origin == Origin::kCurrent ? os::HostFile::Origin::kCurrent
                                                             : os::HostFile::Origin::kEnd);
  }
  int64_t Size() const override { return file_.Size(); }
  const std::string& Name() const override { return name_; }

 private:
  os::HostFile file_;
  std::string name_;
};

}  // namespace

std::unique_ptr<MovieSource> OpenMovieFile(const std::string& hostPath, std::string* why) {
  os::HostFile file;
  if (!file.Open(hostPath, os::HostFile::Mode::kRead)) {
    if (why != nullptr) *why = file.Problem();
    return nullptr;
  }
  return std::make_unique<HostMovieFile>(std::move(file));
}

std::unique_ptr<MovieDecoder> MovieDecoder::Create(std::string* why) {
  // Static, so that every call shares one module object and it outlives the decoders' creation
  // here.
  static os::ModuleOf<MovieModule> module("libkvr_ffmpeg.so", "movies");
  const MovieModule* table = module.Get(why);
  return table != nullptr ? table->newDecoder() : nullptr;
}

bool MovieDecoder::Open(const std::string& hostPath, uint32_t soundRate, std::string* why) {
  std::unique_ptr<MovieSource> source = OpenMovieFile(hostPath, why);
  // When the file did not open, OpenSource is skipped and `why` keeps OpenMovieFile's reason.
  return source != nullptr && OpenSource(std::move(source), soundRate, why);
}

}  // namespace movie
