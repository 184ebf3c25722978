#include "platform/video/FixedFunctionShader.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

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

const char* const kFragmentSource = R"(#version 330 core
in vec4 vDiffuse;
in vec2 vTexCoord;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform ivec3 uColorOps[2];  // operation, argument 1, argument 2
uniform ivec3 uAlphaOps[2];
uniform bool uHasTexture[2];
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

vec4 Stage(int i, vec4 current, vec4 texel) {
  ivec3 c = uColorOps[i];
  ivec3 a = uAlphaOps[i];
  vec3 rgb = Operate(c.x, Argument(c.y, current, texel), Argument(c.z, current, texel)).rgb;
  float alpha = a.x == 1 ? current.a
                         : Operate(a.x, Argument(a.y, current, texel),
                                   Argument(a.z, current, texel)).a;
  return vec4(rgb, alpha);
}

void main() {
  // An unbound stage samples opaque black.
  vec4 texel0 = uHasTexture[0] ? texture(uTexture0, vTexCoord) : vec4(0.0, 0.0, 0.0, 1.0);
  vec4 texel1 = uHasTexture[1] ? texture(uTexture1, vTexCoord) : vec4(0.0, 0.0, 0.0, 1.0);
  vec4 current = vDiffuse;
  if (uColorOps[0].x != 1) {
    current = Stage(0, current, texel0);
    if (uColorOps[1].x != 1) current = Stage(1, current, texel1);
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
  if (program_ != 0) glDeleteProgram(program_);
}

bool FixedFunctionShader::Build(std::string* error) {
  unsigned vs = Compile(GL_VERTEX_SHADER, kVertexSource, error);
  if (vs == 0) return false;
  unsigned fs = Compile(GL_FRAGMENT_SHADER, kFragmentSource, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    *error = std::string("shader link failed: ") + log;
    return false;
  }
  auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
  pretransformed_ = at("uPretransformed");
  viewport_ = at("uViewport");
  wvp_ = at("uWvp");
  lighting_ = at("uLighting");
  ambient_ = at("uAmbient");
  matDiffuse_ = at("uMatDiffuse");
  matAmbient_ = at("uMatAmbient");
  matEmissive_ = at("uMatEmissive");
  sources_ = at("uSources");
  colorOps_ = at("uColorOps");
  alphaOps_ = at("uAlphaOps");
  hasTexture_ = at("uHasTexture");
  textureFactor_ = at("uTextureFactor");
  glUseProgram(program_);
  glUniform1i(at("uTexture0"), 0);
  glUniform1i(at("uTexture1"), 1);
  return true;
}

void FixedFunctionShader::Use() const {
  glUseProgram(program_);
}

void FixedFunctionShader::Apply(const VideoDevice& device, bool pretransformed,
                                const bool hasTexture[2]) const {
  const Viewport& vp = device.viewport();
  glUniform1i(pretransformed_, pretransformed);
  glUniform4f(viewport_, static_cast<float>(vp.x), static_cast<float>(vp.y),
              static_cast<float>(vp.width), static_cast<float>(vp.height));
  if (!pretransformed) {
    Matrix wvp = device.transform(TransformType::kWorld) * device.transform(TransformType::kView) *
                 device.transform(TransformType::kProjection);
    // Row-vector matrices read column-major are their transposes, so the shader multiplies
    // matrix * vector.
    glUniformMatrix4fv(wvp_, 1, GL_FALSE, &wvp.m[0][0]);
    const bool lighting = device.renderState(rs::kLighting) != 0;
    glUniform1i(lighting_, lighting);
    SetArgb(ambient_, device.renderState(rs::kAmbient));
    const Material& m = device.material();
    SetColor(matDiffuse_, m.diffuse);
    SetColor(matAmbient_, m.ambient);
    SetColor(matEmissive_, m.emissive);
    const bool vertexColor = device.renderState(rs::kColorVertex) != 0;
    auto source = [&](uint32_t state) {
      return vertexColor ? static_cast<int>(device.renderState(state)) : 0;
    };
    glUniform3i(sources_, source(rs::kDiffuseMaterialSource), source(rs::kAmbientMaterialSource),
                source(rs::kEmissiveMaterialSource));
  }
  int color[6], alpha[6];
  for (uint32_t s = 0; s < 2; ++s) {
    color[s * 3] = static_cast<int>(device.stageState(s, tss::kColorOp));
    color[s * 3 + 1] = static_cast<int>(device.stageState(s, tss::kColorArg1));
    color[s * 3 + 2] = static_cast<int>(device.stageState(s, tss::kColorArg2));
    alpha[s * 3] = static_cast<int>(device.stageState(s, tss::kAlphaOp));
    alpha[s * 3 + 1] = static_cast<int>(device.stageState(s, tss::kAlphaArg1));
    alpha[s * 3 + 2] = static_cast<int>(device.stageState(s, tss::kAlphaArg2));
  }
  glUniform3iv(colorOps_, 2, color);
  glUniform3iv(alphaOps_, 2, alpha);
  const int has[2] = {hasTexture[0], hasTexture[1]};
  glUniform1iv(hasTexture_, 2, has);
  SetArgb(textureFactor_, device.renderState(60));
}

}  // namespace video
