#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace video {

class VideoDevice;

// The GL program that stands in for the fixed-function pipeline, one shader source compiled
// for each texture-stage set-up in use: pre-transformed or
// transformed vertices with the lighting subset the engine uses (no lights: ambient and
// emissive colour, alpha from the diffuse source), and two texture stages with the operations
// SELECTARG1, SELECTARG2, MODULATE (2x, 4x), ADD, ADDSIGNED, SUBTRACT and DISABLE over the
// arguments DIFFUSE, CURRENT, TEXTURE and TFACTOR. Needs a current GL context.
class FixedFunctionShader {
 public:
  FixedFunctionShader() = default;
  ~FixedFunctionShader();
  FixedFunctionShader(const FixedFunctionShader&) = delete;
  FixedFunctionShader& operator=(const FixedFunctionShader&) = delete;

  // Readies the shader. Nothing is compiled yet: each stage set-up's program is compiled when
  // first used (so a driver that cannot compile shows at the first draw).
  [[nodiscard]] bool Build(std::string* error);
  // Makes the program of the device's current stage set-up current (compiling it on first
  // use) and sends the states it reads. `hasTexture` says which of stages 0 and 1 have a
  // texture bound. False when the program cannot be built.
  bool Apply(const VideoDevice& device, bool pretransformed, const bool hasTexture[2]) const;

 private:
  // Stage 0 and 1 colour (operation, argument 1, argument 2), then alpha, then the two
  // texture flags.
  using Key = std::array<int, 14>;

  struct Program {
    unsigned name = 0;
    int pretransformed = -1, viewport = -1, wvp = -1, lighting = -1, ambient = -1;
    int matDiffuse = -1, matAmbient = -1, matEmissive = -1, sources = -1, textureFactor = -1;
    // What the program last received, so that unchanged uniforms are not sent again.
    struct Sent {
      int pretransformed = -1;
      float viewport[4] = {-1, -1, -1, -1};
      uint32_t textureFactor = 0;
      bool textureFactorSent = false;
    };
    mutable Sent sent;
  };

  const Program* Find(const Key& key, std::string* error) const;
  void ApplyTransformAndLighting(const Program& program, const VideoDevice& device) const;

  mutable unsigned vertexShader_ = 0;
  mutable std::map<Key, Program> programs_;
  mutable const std::pair<const Key, Program>* current_ = nullptr;
};

}  // namespace video
