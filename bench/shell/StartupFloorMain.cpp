// The floor the engine's start-up is measured against: the least a program on the same libraries
// does before it can run a game's first statement. Qt Widgets on the offscreen platform, and in
// the OpenGL mode an OpenGL 3.3 core context through EGL (surfaceless on Mesa, made current),
// then it starts the marker program the game's first statement would start, and ends.
//   kvr-startup-floor gl|gdi MARKER_PROGRAM
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

bool MakeGlContext() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return false;
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
      !eglBindAPI(EGL_OPENGL_API)) {
    return false;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  return context != EGL_NO_CONTEXT &&
         eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "gl") != 0 && std::strcmp(argv[1], "gdi") != 0)) {
    std::fprintf(stderr, "usage: %s gl|gdi MARKER_PROGRAM\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  if (std::strcmp(argv[1], "gl") == 0 && !MakeGlContext()) {
    std::fprintf(stderr, "%s: no OpenGL 3.3 context through EGL\n", argv[0]);
    return 1;
  }
  char* markerArgv[] = {argv[2], nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[2], nullptr, nullptr, markerArgv, environ) != 0) return 1;
  int status = 0;
  waitpid(child, &status, 0);
  return 0;
}
