#include "platform/video/PngFrameSink.h"

#include <cstdio>
#include <cstring>

#include "platform/video/PngWriter.h"

namespace video {

std::string PngFrameSink::FileName(uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
  return name;
}

void PngFrameSink::OnFrame(const Frame& frame) {
  width_ = frame.width;
  height_ = frame.height;
  last_.resize(static_cast<size_t>(frame.width) * frame.height * 4);
  for (uint32_t y = 0; y < frame.height; ++y) {
    std::memcpy(last_.data() + static_cast<size_t>(y) * frame.width * 4,
                frame.pixels + static_cast<size_t>(y) * frame.pitch,
                static_cast<size_t>(frame.width) * 4);
  }
  TakeLast();
}

bool PngFrameSink::ReadLastFrame(const std::function<void(const Frame&)>& read) const {
  if (frames_ == 0) return false;
  Frame frame;
  frame.width = width_;
  frame.height = height_;
  frame.pitch = static_cast<int32_t>(width_ * 4);
  frame.pixels = last_.data();
  frame.index = frames_ - 1;
  read(frame);
  return true;
}

bool PngFrameSink::PresentAgain() {
  if (frames_ == 0) return false;
  TakeLast();
  return true;
}

void PngFrameSink::TakeLast() {
  if (!folder_.empty() && failedFile_.empty()) {
    const std::string path = folder_ + "/" + FileName(frames_ + 1);
    if (!PngWriter::WriteFile(path, width_, height_, static_cast<int32_t>(width_ * 4), last_.data(),
                              /*alpha=*/false)) {
      failedFile_ = path;
    }
  }
  ++frames_;
}

}  // namespace video
