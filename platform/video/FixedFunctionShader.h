#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace video {

class VideoDevice;

// The GL programs that stand in for the fixed-function pipeline: one vertex stage for every draw,
// and one fragment stage compiled for each texture-stage set-up in use. Where the driver can pair
// stages of separate programs, the vertex stage is built once and each set-up adds only its
// fragment stage (a software driver generates code for each stage of each program, so a second
// set-up would otherwise build the same vertex code again); elsewhere each set-up links both into
// one program. The vertex stage takes pre-transformed or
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

  // Readies the shader: sees whether the driver pairs separate programs. Nothing is compiled
  // yet: each stage set-up's program is compiled when first used (so a driver that cannot compile
  // shows at the first draw).
  [[nodiscard]] bool Build(std::string* error);
  // Makes the program of the device's current stage set-up current (compiling it on first
  // use) and sends the states it reads. `hasTexture` says which of stages 0 and 1 have a
  // texture bound. False when the program cannot be built.
  bool Apply(const VideoDevice& device, bool pretransformed, const bool hasTexture[2]) const;
  // Called once a frame is presented. The driver's compiler keeps its own library of built-in
  // functions (megabytes) from its first compile for as long as it is held, and builds it again
  // (milliseconds) at the next compile once let go. It is let go at the end of the first frame
  // that compiled nothing, once the hold has passed since the last compile: a game holds it only
  // while it meets new stage set-ups, and a scene's first frames (its picture, then its first
  // line a frame or two later) start it once. True when it was let go now.
  bool EndFrame();
  // Lets the compiler go now if the frames since its last compile were presented and the hold
  // has passed: a game that waits before its next scene (a chime, a pause) presents no frame to
  // end, and its next scene's pictures would otherwise come while the compiler is still held.
  // True when it was let go now.
  bool ReleaseIfIdle();
  // Lets the compiler go now, whatever the hold. True when it was held.
  bool ReleaseCompiler();
  void SetCompilerHold(std::chrono::steady_clock::duration hold) { compilerHold_ = hold; }
  // Stage set-ups share their vertex stage where the driver pairs separate programs, unless
  // told not to before the first draw (tests take the path of drivers that cannot).
  void ShareVertexStages(bool share) { shareVertexStages_ = share; }
  // The programs built so far: the driver generates code for each vertex program and each
  // fragment program (a linked program counts as one of each).
  struct Builds {
    int vertexPrograms = 0;
    int fragmentPrograms = 0;
  };
  Builds builds() const { return builds_; }

 private:
  // Stage 0 and 1 colour (operation, argument 1, argument 2), then alpha, then the two
  // texture flags, then whether the vertices are pre-transformed.
  using Key = std::array<int, 15>;

  // The vertex stage's uniforms in the program that holds them, and what they last received, so
  // that unchanged ones are not sent again.
  struct VertexUniforms {
    unsigned program = 0;
    int viewport = -1, wvp = -1, lighting = -1, ambient = -1;
    int matDiffuse = -1, matAmbient = -1, matEmissive = -1, sources = -1;
    float sentViewport[4] = {-1, -1, -1, -1};

    // Finds the uniforms in `program`.
    void Locate();
  };

  // A stage set-up's program: a pipeline of the shared vertex program and its fragment program,
  // or one linked program (`pipeline` 0) holding its own vertex uniforms.
  struct Program {
    unsigned fragment = 0;
    unsigned pipeline = 0;
    int textureFactor = -1;
    uint32_t sentTextureFactor = 0;
    bool textureFactorSent = false;
    VertexUniforms ownVertex;
    VertexUniforms* vertex = nullptr;
  };

  Program* Find(const Key& key, std::string* error) const;
  [[nodiscard]] bool BuildSeparate(Program& program, bool pretransformed,
                                   const std::string& fragmentSource, std::string* error) const;
  [[nodiscard]] bool BuildLinked(Program& program, bool pretransformed,
                                 const std::string& fragmentSource, std::string* error) const;
  void Use(const Program& program) const;
  // `separate`: the vertex program is paired in a pipeline rather than current.
  void ApplyTransformAndLighting(const VertexUniforms& vertex, bool separate,
                                 const VideoDevice& device) const;

  bool separateStages_ = false;
  bool shareVertexStages_ = true;
  mutable Builds builds_;
  // The vertex stage for transformed vertices and for pre-transformed ones (the 2-D draws, which
  // need none of the transform and lighting code): a shader for linked programs, a program that
  // the pipelines share.
  mutable unsigned vertexShaders_[2] = {};
  mutable VertexUniforms sharedVertex_[2];
  mutable std::map<Key, Program> programs_;
  mutable std::pair<const Key, Program>* current_ = nullptr;
  mutable bool compiledThisFrame_ = false;
  mutable bool compilerHeld_ = false;
  mutable std::chrono::steady_clock::time_point lastCompile_;
  std::chrono::steady_clock::duration compilerHold_ = std::chrono::milliseconds(250);
};

}  // namespace video
