#pragma once

#include <memory>
#include <string>

namespace video {

// An offscreen OpenGL 3.3 core context through EGL: surfaceless on Mesa, else a small pbuffer.
// It needs no display server. The context is current on at most one thread at a time.
class EglContext {
 public:
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // Creates the context and makes it current on the calling thread. On failure returns null and
  // says why in `error`.
  static std::unique_ptr<EglContext> Create(std::string* error);

  // Makes the context current on the calling thread (after the thread that had it released it).
  [[nodiscard]] bool MakeCurrent();
  void ReleaseCurrent();
  // Renderer and version strings of the context.
  const std::string& description() const { return description_; }

 private:
  EglContext() = default;
  [[nodiscard]] bool Init(bool surfaceless, std::string* error);

  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  std::string description_;
};

}  // namespace video
