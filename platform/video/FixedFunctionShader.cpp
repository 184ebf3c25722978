#include "platform/video/FixedFunctionShader.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>

#include "platform/video/VideoDevice.h"

namespace video {

namespace {

const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTexCoord;
uniform bool uPretransformed;
uniform vec4 uViewport;  // x, y, width, height in pixels
uniform mat4 uWvp;       // world * view * projection, row-vector convention
uniform bool uLighting;
uniform vec4 uAmbient;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatEmissive;
uniform ivec3 uSources;  // diffuse, ambient, emissive: 0 material, 1 vertex diffuse, 2 specular
out vec4 vDiffuse;
out vec2 vTexCoord;

vec4 Source(int which, vec4 material) {
  if (which == 1) return aDiffuse;
  if (which == 2) return aSpecular;
  return material;
}

void main() {
  vTexCoord = aTexCoord;
  if (uPretransformed) {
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
in vec4 vDiffuse;
in vec2 vTexCoord;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec4 uTextureFactor;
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
  fragColor = current;
}
)";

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

void SetColor(int location, const ColorValue& c) {
  glUniform4f(location, c.r, c.g, c.b, c.a);
}

void SetArgb(int location, uint32_t argb) {
  glUniform4f(location, ((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f,
              (argb & 255) / 255.0f, (argb >> 24) / 255.0f);
}

}  // namespace

FixedFunctionShader::~FixedFunctionShader() {
  for (auto& [key, program] : programs_) glDeleteProgram(program.name);
  if (vertexShader_ != 0) glDeleteShader(vertexShader_);
}

bool FixedFunctionShader::Build(std::string*) {
  // Nothing is compiled before it is needed: a device starts without waiting for the compiler,
  // and each stage set-up is compiled (the shared vertex shader with the first) when first drawn.
  return true;
}

const FixedFunctionShader::Program* FixedFunctionShader::Find(const Key& key,
                                                              std::string* error) const {
  auto found = programs_.find(key);
  if (found != programs_.end()) return &found->second;
  char prefix[512];
  std::snprintf(prefix, sizeof prefix,
                "#version 330 core\n"
                "const ivec3 kColor0 = ivec3(%d, %d, %d);\n"
                "const ivec3 kAlpha0 = ivec3(%d, %d, %d);\n"
                "const ivec3 kColor1 = ivec3(%d, %d, %d);\n"
                "const ivec3 kAlpha1 = ivec3(%d, %d, %d);\n"
                "const bool kTexture0 = %s;\nconst bool kTexture1 = %s;\n",
                key[0], key[1], key[2], key[6], key[7], key[8], key[3], key[4], key[5], key[9],
                key[10], key[11], key[12] ? "true" : "false", key[13] ? "true" : "false");
  const std::string source = std::string(prefix) + kFragmentSource;
  std::string message;
  if (vertexShader_ == 0) {
    vertexShader_ = Compile(GL_VERTEX_SHADER, kVertexSource, &message);
    if (vertexShader_ == 0) {
      if (error) *error = message;
      return nullptr;
    }
  }
  unsigned fs = Compile(GL_FRAGMENT_SHADER, source.c_str(), &message);
  if (fs == 0) {
    if (error) *error = message;
    return nullptr;
  }
  Program program;
  program.name = glCreateProgram();
  glAttachShader(program.name, vertexShader_);
  glAttachShader(program.name, fs);
  glLinkProgram(program.name);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program.name, sizeof log, nullptr, log);
    if (error) *error = std::string("shader link failed: ") + log;
    glDeleteProgram(program.name);
    return nullptr;
  }
  auto at = [&](const char* name) { return glGetUniformLocation(program.name, name); };
  program.pretransformed = at("uPretransformed");
  program.viewport = at("uViewport");
  program.wvp = at("uWvp");
  program.lighting = at("uLighting");
  program.ambient = at("uAmbient");
  program.matDiffuse = at("uMatDiffuse");
  program.matAmbient = at("uMatAmbient");
  program.matEmissive = at("uMatEmissive");
  program.sources = at("uSources");
  program.textureFactor = at("uTextureFactor");
  glUseProgram(program.name);
  glUniform1i(at("uTexture0"), 0);
  glUniform1i(at("uTexture1"), 1);
  current_ = nullptr;
  return &programs_.emplace(key, program).first->second;
}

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
  const Program* program =
      current_ != nullptr && current_->first == key ? &current_->second : Find(key, nullptr);
  if (program == nullptr) return false;
  if (current_ == nullptr || &current_->second != program) {
    glUseProgram(program->name);
    current_ = &*programs_.find(key);
  }
  Program::Sent& sent = program->sent;
  const Viewport& vp = device.viewport();
  if (sent.pretransformed != static_cast<int>(pretransformed)) {
    glUniform1i(program->pretransformed, pretransformed);
    sent.pretransformed = pretransformed;
  }
  const float viewport[4] = {static_cast<float>(vp.x), static_cast<float>(vp.y),
                             static_cast<float>(vp.width), static_cast<float>(vp.height)};
  if (std::memcmp(viewport, sent.viewport, sizeof viewport) != 0) {
    glUniform4fv(program->viewport, 1, viewport);
    std::memcpy(sent.viewport, viewport, sizeof viewport);
  }
  if (!pretransformed) ApplyTransformAndLighting(*program, device);
  const uint32_t factor = device.renderState(60);
  if (!sent.textureFactorSent || factor != sent.textureFactor) {
    SetArgb(program->textureFactor, factor);
    sent.textureFactor = factor;
    sent.textureFactorSent = true;
  }
  return true;
}

// Transformed vertices are rare (the 3D transitions); their uniforms are sent every draw.
void FixedFunctionShader::ApplyTransformAndLighting(const Program& program,
                                                    const VideoDevice& device) const {
  Matrix wvp = device.transform(TransformType::kWorld) * device.transform(TransformType::kView) *
               device.transform(TransformType::kProjection);
  // Row-vector matrices read column-major are their transposes, so the shader multiplies
  // matrix * vector.
  glUniformMatrix4fv(program.wvp, 1, GL_FALSE, &wvp.m[0][0]);
  const bool lighting = device.renderState(rs::kLighting) != 0;
  glUniform1i(program.lighting, lighting);
  SetArgb(program.ambient, device.renderState(rs::kAmbient));
  const Material& m = device.material();
  SetColor(program.matDiffuse, m.diffuse);
  SetColor(program.matAmbient, m.ambient);
  SetColor(program.matEmissive, m.emissive);
  const bool vertexColor = device.renderState(rs::kColorVertex) != 0;
  auto source = [&](uint32_t state) {
    return vertexColor ? static_cast<int>(device.renderState(state)) : 0;
  };
  glUniform3i(program.sources, source(rs::kDiffuseMaterialSource),
              source(rs::kAmbientMaterialSource), source(rs::kEmissiveMaterialSource));
}

}  // namespace video
