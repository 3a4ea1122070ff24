// GL 4.5 core contexts: the game window's through SDL, or an EGL surfaceless
// one on Mesa for runs without a display.
#include "compat/d3d11/internal/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VANTOREL_ADDRESS_SANITIZER 1
#endif

#ifdef VANTOREL_ADDRESS_SANITIZER
// The sanitizer runtime's defaults for every program that opens the GL
// driver. The driver loads its shader compiler library (LLVM) with dlopen,
// and that library's thread-local block is made by malloc on its first use
// in a thread, here the thread that compiles the shaders. The runtime
// follows such blocks through __tls_get_addr and takes their size from a
// header that glibc put before them until 2.25: a block that lands 16 bytes
// past a page boundary (one in 256) has a header read out of the
// allocator's own bookkeeping, and the leak check at exit then scans a
// made-up range and dies ("Tracer caught signal 11"). Blocks made by the
// loader stay roots of the leak check without that following, so the
// programs go without it; leaks are checked as before.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace d3d11 {
namespace {

class SdlContext final : public GlContext {
 public:
  SdlContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
  ~SdlContext() override { SDL_GL_DeleteContext(m_context); }
  void* Native() const override { return m_context; }
  void Swap() override { SDL_GL_SwapWindow(m_window); }
  void DrawableSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(m_window, width, height); }

 private:
  SDL_Window* m_window;
  SDL_GLContext m_context;
};

// The contexts alive on the surfaceless display. The display's screen runs
// the driver's worker threads; they end only when the display is terminated,
// which happens when its last context goes. A process that ends with them
// still running races them against the leak check, which stops every thread
// to scan its stack (the tracer crashed on a busy machine).
int g_surfacelessContexts = 0;

// Terminating the display also unloads the driver, and the leak check could
// then no longer tell the driver's one-time allocations by their library
// (its suppressions name it): every library loaded by then stays loaded for
// the rest of the process.
void KeepLibrariesLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  // Outside the walk, which holds the loader's list. The handles are never
  // closed; a library pinned before is only counted once more.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void ReleaseDisplay(EGLDisplay display) {
  if (g_surfacelessContexts > 0) return;
  KeepLibrariesLoaded();
  eglTerminate(display);
}

class EglContext final : public GlContext {
 public:
  EglContext(EGLDisplay display, EGLContext context) : m_display(display), m_context(context) {
    ++g_surfacelessContexts;
  }
  ~EglContext() override {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
    --g_surfacelessContexts;
    ReleaseDisplay(m_display);
  }
  void* Native() const override { return m_context; }
  void Swap() override {}
  void DrawableSize(int* width, int* height) const override { *width = *height = 0; }

 private:
  EGLDisplay m_display;
  EGLContext m_context;
};

std::string EglError(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

}  // namespace

GlContext* CreateWindowContext(SDL_Window* window, std::string* error) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    *error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  return new SdlContext(window, context);
}

GlContext* CreateSurfacelessContext(std::string* error) {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    *error = EglError("eglGetPlatformDisplay(surfaceless)");
    return nullptr;
  }
  if (!eglInitialize(display, nullptr, nullptr)) {
    *error = EglError("eglInitialize");
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = EglError("eglBindAPI");
    ReleaseDisplay(display);
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) config = nullptr;
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    *error = EglError("eglCreateContext(4.5 core)");
    ReleaseDisplay(display);
    return nullptr;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    *error = EglError("eglMakeCurrent(no surface)");
    eglDestroyContext(display, context);
    ReleaseDisplay(display);
    return nullptr;
  }
  return new EglContext(display, context);
}

}  // namespace d3d11
