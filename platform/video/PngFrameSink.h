#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/FrameSink.h"

namespace video {

// The headless frame sink: keeps the last frame and, when given a folder, writes every frame
// there as "frame-000001.png", "frame-000002.png", ... (FileName). Unpaced: frames are written as
// fast as they are presented.
class PngFrameSink : public FrameSink {
 public:
  explicit PngFrameSink(std::string folder = {}) : folder_(std::move(folder)) {}

  // The file name of the n-th presented frame (counted from 1); kvr --dump-frames names its
  // frames the same way.
  static std::string FileName(uint64_t number);

  void OnFrame(const Frame& frame) override;
  bool ReadLastFrame(const std::function<void(const Frame&)>& read) const override;
  bool PresentAgain() override;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // The last frame, 4 bytes a pixel (B, G, R, A), no row padding.
  const std::vector<uint8_t>& lastFrame() const { return last_; }
  uint64_t frames() const { return frames_; }
  bool writeFailed() const { return !failedFile_.empty(); }
  // The first frame file that could not be written (no frame is written after it).
  const std::string& failedFile() const { return failedFile_; }

 private:
  // Counts the frame now in `last_` and writes it when there is a folder.
  void TakeLast();

  std::string folder_;
  std::vector<uint8_t> last_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint64_t frames_ = 0;
  std::string failedFile_;
};

}  // namespace video
