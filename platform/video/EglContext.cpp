#include "platform/video/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>

namespace video {

namespace {

std::string EglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what,
                static_cast<unsigned>(eglGetError()));
  return text;
}

EGLDisplay OpenDisplay(bool surfaceless) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (surfaceless) {
    if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(std::string* error) {
  std::string surfacelessError, pbufferError;
  std::unique_ptr<EglContext> context(new EglContext);
  if (context->Init(/*surfaceless=*/true, &surfacelessError)) return context;
  context.reset(new EglContext);
  if (context->Init(/*surfaceless=*/false, &pbufferError)) return context;
  if (error != nullptr) {
    *error = "no offscreen OpenGL 3.3 context: surfaceless: " + surfacelessError +
             "; pbuffer: " + pbufferError;
  }
  return nullptr;
}

bool EglContext::Init(bool surfaceless, std::string* error) {
  EGLDisplay display = OpenDisplay(surfaceless);
  if (display == EGL_NO_DISPLAY) {
    *error = "no EGL display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    *error = EglErrorText("eglInitialize");
    return false;
  }
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = EglErrorText("eglBindAPI");
    return false;
  }
  EGLConfig config = nullptr;
  if (!surfaceless) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &found) || found == 0) {
      *error = EglErrorText("eglChooseConfig");
      return false;
    }
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, size);
    if (surface_ == EGL_NO_SURFACE) {
      *error = EglErrorText("eglCreatePbufferSurface");
      return false;
    }
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  context_ = eglCreateContext(display, surfaceless ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT,
                              contextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    context_ = nullptr;
    *error = EglErrorText("eglCreateContext");
    return false;
  }
  if (!MakeCurrent()) {
    *error = EglErrorText("eglMakeCurrent");
    return false;
  }
  description_ = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
                 reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return true;
}

EglContext::~EglContext() {
  if (display_ == nullptr) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != nullptr) eglDestroyContext(display_, context_);
  if (surface_ != nullptr) eglDestroySurface(display_, surface_);
  // The display stays initialised: other contexts of the process may share it.
}

bool EglContext::MakeCurrent() {
  return eglMakeCurrent(display_, surface_ ? surface_ : EGL_NO_SURFACE,
                        surface_ ? surface_ : EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void EglContext::ReleaseCurrent() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace video
