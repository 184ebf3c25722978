#pragma once

#include <string>

namespace video {

class VideoDevice;

// The one GL program that stands in for the fixed-function pipeline: pre-transformed or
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

  [[nodiscard]] bool Build(std::string* error);
  void Use() const;
  // Sends the device's states that the shader reads. `hasTexture` says which of stages 0 and 1
  // have a texture bound.
  void Apply(const VideoDevice& device, bool pretransformed, const bool hasTexture[2]) const;

 private:
  unsigned program_ = 0;
  int pretransformed_ = -1, viewport_ = -1, wvp_ = -1, lighting_ = -1, ambient_ = -1;
  int matDiffuse_ = -1, matAmbient_ = -1, matEmissive_ = -1, sources_ = -1;
  int colorOps_ = -1, alphaOps_ = -1, hasTexture_ = -1, textureFactor_ = -1;
};

}  // namespace video
