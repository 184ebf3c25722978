#include "platform/video/GlReferenceScene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/video/EglContext.h"

namespace video {

namespace {

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform vec2 uSize;
out vec2 vTexCoord;
void main() {
  vTexCoord = aTexCoord;
  gl_Position = vec4(aPosition / uSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragment = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTexCoord); }
)";

unsigned Shader(unsigned type, const char* source) {
  unsigned shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

std::unique_ptr<GlReferenceScene> GlReferenceScene::Create(uint32_t width, uint32_t height,
                                                           std::string* error) {
  std::unique_ptr<GlReferenceScene> scene(new GlReferenceScene);
  if (!scene->Init(width, height, error)) return nullptr;
  return scene;
}

bool GlReferenceScene::Init(uint32_t width, uint32_t height, std::string* error) {
  context_ = EglContext::Create(error);
  if (!context_) return false;
  width_ = width;
  height_ = height;
  unsigned vs = Shader(GL_VERTEX_SHADER, kVertex), fs = Shader(GL_FRAGMENT_SHADER, kFragment);
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glUseProgram(program_);
  glUniform2f(glGetUniformLocation(program_, "uSize"), static_cast<float>(width),
              static_cast<float>(height));
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  glGenTextures(1, &target_);
  glBindTexture(GL_TEXTURE_2D, target_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pixels_.resize(static_cast<size_t>(width) * height);
  return glGetError() == GL_NO_ERROR;
}

GlReferenceScene::~GlReferenceScene() {
  if (!context_ || !context_->MakeCurrent()) return;
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &target_);
  glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  glDeleteBuffers(1, &buffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteProgram(program_);
}

void GlReferenceScene::MakeCurrent() {
  (void)context_->MakeCurrent();
}

uint32_t GlReferenceScene::Upload(const Picture& picture) {
  (void)context_->MakeCurrent();
  unsigned texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(picture.width),
               static_cast<GLsizei>(picture.height), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               picture.pixels.data());
  glFinish();
  textures_.push_back(texture);
  return static_cast<uint32_t>(textures_.size() - 1);
}

void GlReferenceScene::DrawFrame(const std::vector<Quad>& quads) {
  (void)context_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glUseProgram(program_);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned bound = ~0u;
  for (const Quad& q : quads) {
    if (q.texture < textures_.size() && textures_[q.texture] != bound) {
      bound = textures_[q.texture];
      glBindTexture(GL_TEXTURE_2D, bound);
    }
    const float right = q.x + q.width, bottom = q.y + q.height;
    const float v[16] = {q.x, q.y,    q.u0, q.v0, right, q.y,    q.u1, q.v0,
                         q.x, bottom, q.u0, q.v1, right, bottom, q.u1, q.v1};
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
               GL_UNSIGNED_BYTE, pixels_.data());
}

}  // namespace video
