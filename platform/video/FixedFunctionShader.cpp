#include "platform/video/FixedFunctionShader.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>

#include "platform/video/VideoDevice.h"

namespace video {

namespace {

// The vertex stage's source follows one of the heads below, which say how the stages meet, and
// the constant kPretransformed.
const char* const kVertexSource = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTexCoord;
uniform vec4 uViewport;  // x, y, width, height in pixels
uniform mat4 uWvp;       // world * view * projection, row-vector convention
uniform bool uLighting;
uniform vec4 uAmbient;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatEmissive;
uniform ivec3 uSources;  // diffuse, ambient, emissive: 0 material, 1 vertex diffuse, 2 specular
VARYING(0) out vec4 vDiffuse;
VARYING(1) out vec2 vTexCoord;

vec4 Source(int which, vec4 material) {
  if (which == 1) return aDiffuse;
  if (which == 2) return aSpecular;
  return material;
}

void main() {
  vTexCoord = aTexCoord;
  if (kPretransformed) {
    // Screen pixels with pixel centres on integers; rows run downwards in the target.
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, 0.0, w);
    vDiffuse = aDiffuse;
    return;
  }
  vec4 c = uWvp * vec4(aPosition.xyz, 1.0);
  // Clip y points up while target rows run down; the half pixel puts centres on integers.
  // Depth is never tested, so z only has to stay inside the clip volume.
  gl_Position = vec4(c.x + c.w / uViewport.z, -c.y + c.w / uViewport.w, 0.0, c.w);
  if (!uLighting) {
    vDiffuse = aDiffuse;
    return;
  }
  vec4 diffuse = Source(uSources.x, uMatDiffuse);
  vec4 ambient = Source(uSources.y, uMatAmbient);
  vec4 emissive = Source(uSources.z, uMatEmissive);
  vDiffuse = vec4(clamp(uAmbient.rgb * ambient.rgb + emissive.rgb, 0.0, 1.0), diffuse.a);
}
)";

// The stage set-up arrives as constants (kColor0, kAlpha0, kColor1, kAlpha1: operation,
// argument 1, argument 2; kTexture0, kTexture1), so that each set-up compiles to straight code.
const char* const kFragmentSource = R"(
VARYING(0) in vec4 vDiffuse;
VARYING(1) in vec2 vTexCoord;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec4 uTextureFactor;
uniform bool uReadEveryInput;  // never set, so false
out vec4 fragColor;

vec4 Argument(int a, vec4 current, vec4 texel) {
  int select = a & 15;
  vec4 v = vec4(0.0);
  if (select == 0) v = vDiffuse;
  else if (select == 1) v = current;
  else if (select == 2) v = texel;
  else if (select == 3) v = uTextureFactor;
  if ((a & 16) != 0) v = vec4(1.0) - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}

vec4 Operate(int op, vec4 a1, vec4 a2) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return clamp(a1 * a2 * 2.0, 0.0, 1.0);
  if (op == 6) return clamp(a1 * a2 * 4.0, 0.0, 1.0);
  if (op == 7) return clamp(a1 + a2, 0.0, 1.0);
  if (op == 8) return clamp(a1 + a2 - 0.5, 0.0, 1.0);
  if (op == 10) return clamp(a1 - a2, 0.0, 1.0);
  return a1;
}

vec4 Stage(ivec3 c, ivec3 a, vec4 current, vec4 texel) {
  vec3 rgb = Operate(c.x, Argument(c.y, current, texel), Argument(c.z, current, texel)).rgb;
  float alpha = a.x == 1 ? current.a
                         : Operate(a.x, Argument(a.y, current, texel),
                                   Argument(a.z, current, texel)).a;
  return vec4(rgb, alpha);
}

void main() {
  // An unbound stage samples opaque black.
  vec4 texel0 = kTexture0 ? texture(uTexture0, vTexCoord) : vec4(0.0, 0.0, 0.0, 1.0);
  vec4 texel1 = kTexture1 ? texture(uTexture1, vTexCoord) : vec4(0.0, 0.0, 0.0, 1.0);
  vec4 current = vDiffuse;
  if (kColor0.x != 1) {
    current = Stage(kColor0, kAlpha0, current, texel0);
    if (kColor1.x != 1) current = Stage(kColor1, kAlpha1, current, texel1);
  }
  // Every set-up reads the whole of every input, so that all of them share the driver's set-up of
  // the fragment inputs: a software driver generates that code for each set of inputs read (and
  // for each part of an input), at the first draw of each on a context.
  if (uReadEveryInput) current = vDiffuse + vTexCoord.xyxy;
  fragColor = current;
}
)";

// Stages of separate programs meet at the varyings' locations; stages linked into one program
// meet by name.
const char* const kSeparateHead =
    "#version 330 core\n#extension GL_ARB_separate_shader_objects : require\n"
    "#define VARYING(n) layout(location = n)\n";
const char* const kLinkedHead = "#version 330 core\n#define VARYING(n)\n";
const char* const kSeparateVertexOutputs = "out gl_PerVertex { vec4 gl_Position; };\n";

bool HasSeparateShaderObjects() {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    if (name != nullptr && std::strcmp(name, "GL_ARB_separate_shader_objects") == 0) return true;
  }
  return false;
}

// A program's link log after a failed link, else empty.
std::string LinkFailure(unsigned program) {
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return {};
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  return std::string("shader link failed: ") + log;
}

// A separable program of one stage; 0 with the reason in `error` when it cannot be built.
unsigned SeparateProgram(unsigned type, const std::string& source, std::string* error) {
  const char* text = source.c_str();
  const unsigned program = glCreateShaderProgramv(type, 1, &text);
  if (program == 0) {
    *error = "shader program cannot be created";
    return 0;
  }
  *error = LinkFailure(program);
  if (error->empty()) return program;
  glDeleteProgram(program);
  return 0;
}

unsigned Compile(unsigned type, const char* source, std::string* error) {
  unsigned shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  *error = std::string("shader compile failed: ") + log;
  glDeleteShader(shader);
  return 0;
}

}  // namespace

FixedFunctionShader::~FixedFunctionShader() {
  for (auto& [key, program] : programs_) {
    if (program.pipeline != 0) glDeleteProgramPipelines(1, &program.pipeline);
    glDeleteProgram(program.fragment);
  }
  for (const VertexUniforms& vertex : sharedVertex_) {
    if (vertex.program != 0) glDeleteProgram(vertex.program);
  }
  for (unsigned shader : vertexShaders_) {
    if (shader != 0) glDeleteShader(shader);
  }
}

bool FixedFunctionShader::Build(std::string*) {
  // Nothing is compiled before it is needed: a device starts without waiting for the compiler,
  // and each stage set-up is compiled (the shared vertex stage with the first) when first drawn.
  separateStages_ = HasSeparateShaderObjects();
  return true;
}

namespace {

std::string VertexSource(const char* head, bool pretransformed) {
  return std::string(head) + "const bool kPretransformed = " + (pretransformed ? "true" : "false") +
         ";\n" + kVertexSource;
}

}  // namespace

void FixedFunctionShader::VertexUniforms::Locate() {
  auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
  viewport = at("uViewport");
  wvp = at("uWvp");
  lighting = at("uLighting");
  ambient = at("uAmbient");
  matDiffuse = at("uMatDiffuse");
  matAmbient = at("uMatAmbient");
  matEmissive = at("uMatEmissive");
  sources = at("uSources");
}

bool FixedFunctionShader::BuildSeparate(Program& program, bool pretransformed,
                                        const std::string& fragmentSource,
                                        std::string* error) const {
  VertexUniforms& vertex = sharedVertex_[pretransformed];
  if (vertex.program == 0) {
    const std::string head = std::string(kSeparateHead) + kSeparateVertexOutputs;
    vertex.program =
        SeparateProgram(GL_VERTEX_SHADER, VertexSource(head.c_str(), pretransformed), error);
    if (vertex.program == 0) return false;
    vertex.Locate();
    ++builds_.vertexPrograms;
  }
  program.fragment =
      SeparateProgram(GL_FRAGMENT_SHADER, std::string(kSeparateHead) + fragmentSource, error);
  if (program.fragment == 0) return false;
  glGenProgramPipelines(1, &program.pipeline);
  glUseProgramStages(program.pipeline, GL_VERTEX_SHADER_BIT, vertex.program);
  glUseProgramStages(program.pipeline, GL_FRAGMENT_SHADER_BIT, program.fragment);
  program.vertex = &vertex;
  ++builds_.fragmentPrograms;
  return true;
}

bool FixedFunctionShader::BuildLinked(Program& program, bool pretransformed,
                                      const std::string& fragmentSource, std::string* error) const {
  unsigned& vertexShader = vertexShaders_[pretransformed];
  if (vertexShader == 0) {
    vertexShader =
        Compile(GL_VERTEX_SHADER, VertexSource(kLinkedHead, pretransformed).c_str(), error);
    if (vertexShader == 0) return false;
  }
  const unsigned fs =
      Compile(GL_FRAGMENT_SHADER, (std::string(kLinkedHead) + fragmentSource).c_str(), error);
  if (fs == 0) return false;
  program.fragment = glCreateProgram();
  glAttachShader(program.fragment, vertexShader);
  glAttachShader(program.fragment, fs);
  glLinkProgram(program.fragment);
  glDeleteShader(fs);
  *error = LinkFailure(program.fragment);
  if (!error->empty()) {
    glDeleteProgram(program.fragment);
    return false;
  }
  VertexUniforms& vertex = program.ownVertex;
  vertex.program = program.fragment;
  vertex.Locate();
  ++builds_.vertexPrograms;
  ++builds_.fragmentPrograms;
  return true;
}

FixedFunctionShader::Program* FixedFunctionShader::Find(const Key& key, std::string* error) const {
  auto found = programs_.find(key);
  if (found != programs_.end()) return &found->second;
  char constants[512];
  std::snprintf(constants, sizeof constants,
                "const ivec3 kColor0 = ivec3(%d, %d, %d);\n"
                "const ivec3 kAlpha0 = ivec3(%d, %d, %d);\n"
                "const ivec3 kColor1 = ivec3(%d, %d, %d);\n"
                "const ivec3 kAlpha1 = ivec3(%d, %d, %d);\n"
                "const bool kTexture0 = %s;\nconst bool kTexture1 = %s;\n",
                key[0], key[1], key[2], key[6], key[7], key[8], key[3], key[4], key[5], key[9],
                key[10], key[11], key[12] ? "true" : "false", key[13] ? "true" : "false");
  const std::string source = std::string(constants) + kFragmentSource;
  compiledThisFrame_ = compilerHeld_ = true;
  lastCompile_ = std::chrono::steady_clock::now();
  Program program;
  std::string message;
  const bool pretransformed = key[14] != 0;
  const bool separate = separateStages_ && shareVertexStages_;
  const bool built = separate ? BuildSeparate(program, pretransformed, source, &message)
                              : BuildLinked(program, pretransformed, source, &message);
  if (!built) {
    if (error) *error = message;
    return nullptr;
  }
  program.textureFactor = glGetUniformLocation(program.fragment, "uTextureFactor");
  // The samplers read units 0 and 1; set once, through the program made current for it.
  glUseProgram(program.fragment);
  glUniform1i(glGetUniformLocation(program.fragment, "uTexture0"), 0);
  glUniform1i(glGetUniformLocation(program.fragment, "uTexture1"), 1);
  glUseProgram(0);
  current_ = nullptr;
  auto placed = programs_.emplace(key, std::move(program)).first;
  // A linked program's vertex uniforms live in it; the map's node keeps its place.
  if (placed->second.vertex == nullptr) placed->second.vertex = &placed->second.ownVertex;
  return &placed->second;
}

bool FixedFunctionShader::EndFrame() {
  if (compiledThisFrame_) {
    compiledThisFrame_ = false;
    return false;
  }
  return ReleaseIfIdle();
}

bool FixedFunctionShader::ReleaseIfIdle() {
  if (compiledThisFrame_ || !compilerHeld_ ||
      std::chrono::steady_clock::now() - lastCompile_ < compilerHold_) {
    return false;
  }
  return ReleaseCompiler();
}

bool FixedFunctionShader::ReleaseCompiler() {
  compiledThisFrame_ = false;
  if (!compilerHeld_) return false;
  compilerHeld_ = false;
  glReleaseShaderCompiler();
  return true;
}

// A pipeline runs only while no program is current: a device draws either with pipelines only
// (Find leaves no program current) or with linked programs only.
void FixedFunctionShader::Use(const Program& program) const {
  if (program.pipeline != 0) {
    glBindProgramPipeline(program.pipeline);
    return;
  }
  glUseProgram(program.fragment);
}

namespace {

// Sends uniforms to the program that holds them: by its name where the driver pairs separate
// programs, else to the current program (a linked program is current when they are sent).
struct UniformSender {
  bool separate;
  unsigned program;

  void Int(int location, int value) const {
    if (separate) {
      glProgramUniform1i(program, location, value);
    } else {
      glUniform1i(location, value);
    }
  }
  void Ints(int location, int x, int y, int z) const {
    if (separate) {
      glProgramUniform3i(program, location, x, y, z);
    } else {
      glUniform3i(location, x, y, z);
    }
  }
  void Floats(int location, float x, float y, float z, float w) const {
    if (separate) {
      glProgramUniform4f(program, location, x, y, z, w);
    } else {
      glUniform4f(location, x, y, z, w);
    }
  }
  void Matrix(int location, const float* values) const {
    if (separate) {
      glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, values);
    } else {
      glUniformMatrix4fv(location, 1, GL_FALSE, values);
    }
  }
  void Color(int location, const ColorValue& c) const { Floats(location, c.r, c.g, c.b, c.a); }
  void Argb(int location, uint32_t argb) const {
    Floats(location, ((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f,
           (argb & 255) / 255.0f, (argb >> 24) / 255.0f);
  }
};

}  // namespace

bool FixedFunctionShader::Apply(const VideoDevice& device, bool pretransformed,
                                const bool hasTexture[2]) const {
  Key key;
  for (uint32_t s = 0; s < 2; ++s) {
    key[s * 3] = static_cast<int>(device.stageState(s, tss::kColorOp));
    key[s * 3 + 1] = static_cast<int>(device.stageState(s, tss::kColorArg1));
    key[s * 3 + 2] = static_cast<int>(device.stageState(s, tss::kColorArg2));
    key[6 + s * 3] = static_cast<int>(device.stageState(s, tss::kAlphaOp));
    key[6 + s * 3 + 1] = static_cast<int>(device.stageState(s, tss::kAlphaArg1));
    key[6 + s * 3 + 2] = static_cast<int>(device.stageState(s, tss::kAlphaArg2));
  }
  key[12] = hasTexture[0];
  key[13] = hasTexture[1];
  key[14] = pretransformed;
  Program* program =
      current_ != nullptr && current_->first == key ? &current_->second : Find(key, nullptr);
  if (program == nullptr) return false;
  if (current_ == nullptr || &current_->second != program) {
    Use(*program);
    current_ = &*programs_.find(key);
  }
  VertexUniforms& vertex = *program->vertex;
  const UniformSender toVertex{program->pipeline != 0, vertex.program};
  const Viewport& vp = device.viewport();
  const float viewport[4] = {static_cast<float>(vp.x), static_cast<float>(vp.y),
                             static_cast<float>(vp.width), static_cast<float>(vp.height)};
  if (std::memcmp(viewport, vertex.sentViewport, sizeof viewport) != 0) {
    toVertex.Floats(vertex.viewport, viewport[0], viewport[1], viewport[2], viewport[3]);
    std::memcpy(vertex.sentViewport, viewport, sizeof viewport);
  }
  if (!pretransformed) ApplyTransformAndLighting(vertex, program->pipeline != 0, device);
  const uint32_t factor = device.renderState(60);
  if (!program->textureFactorSent || factor != program->sentTextureFactor) {
    UniformSender{program->pipeline != 0, program->fragment}.Argb(program->textureFactor, factor);
    program->sentTextureFactor = factor;
    program->textureFactorSent = true;
  }
  return true;
}

// Transformed vertices are rare (the 3D transitions); their uniforms are sent every draw.
void FixedFunctionShader::ApplyTransformAndLighting(const VertexUniforms& vertex, bool separate,
                                                    const VideoDevice& device) const {
  Matrix wvp = device.transform(TransformType::kWorld) * device.transform(TransformType::kView) *
               device.transform(TransformType::kProjection);
  // Row-vector matrices read column-major are their transposes, so the shader multiplies
  // matrix * vector.
  const UniformSender send{separate, vertex.program};
  send.Matrix(vertex.wvp, &wvp.m[0][0]);
  send.Int(vertex.lighting, device.renderState(rs::kLighting) != 0);
  send.Argb(vertex.ambient, device.renderState(rs::kAmbient));
  const Material& m = device.material();
  send.Color(vertex.matDiffuse, m.diffuse);
  send.Color(vertex.matAmbient, m.ambient);
  send.Color(vertex.matEmissive, m.emissive);
  const bool vertexColor = device.renderState(rs::kColorVertex) != 0;
  auto source = [&](uint32_t state) {
    return vertexColor ? static_cast<int>(device.renderState(state)) : 0;
  };
  send.Ints(vertex.sources, source(rs::kDiffuseMaterialSource), source(rs::kAmbientMaterialSource),
            source(rs::kEmissiveMaterialSource));
}

}  // namespace video
