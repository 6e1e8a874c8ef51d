/*
 * Opens one EGL display for OpenGL ES 1 on first use and records what it supports. The constructor
 * tries the surfaceless platform, then the default display, passing each to initialize, which
 * fills in the members on success or leaves a reason in failure_. That reason is meaningful only
 * while isAvailable() is false, since a failed first attempt leaves its text behind when the
 * second succeeds.
 */
#include "platform/gl/egl_display.hpp"

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace platform::detail {
namespace {

// Matches whole space-separated names: "EGL_KHR_image" is not found inside "EGL_KHR_image_base",
// because an underscore follows it. A null list has no extensions.
bool listHasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  size_t pos = 0;
  while ((pos = all.find(name, pos)) != std::string_view::npos) {
    bool startOk = pos == 0 || all[pos - 1] == ' ';
    bool endOk = pos + name.size() == all.size() || all[pos + name.size()] == ' ';
    if (startOk && endOk) return true;
    pos += name.size();
  }
  return false;
}

}  // namespace

std::string eglErrorName(EGLint error) {
  char text[32];
  std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(error));
  return text;
}

bool EglDisplay::hasExtension(std::string_view name) const {
  return display_ != EGL_NO_DISPLAY && listHasExtension(eglQueryString(display_, EGL_EXTENSIONS), name);
}

EglDisplay& EglDisplay::shared() {
  static NeverDestroyed<EglDisplay> display;
  return *display;
}

EglDisplay::EglDisplay() {
  // Asking without a display gives the client extensions, or null where EGL doesn't support that
  // query; the list search takes null as not found.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (listHasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (initialize(display, "surfaceless")) return;
    }
  }
  if (initialize(eglGetDisplay(EGL_DEFAULT_DISPLAY), "default")) return;
  log(LogLevel::Warning, "gl", "no EGL display for OpenGL ES 1: " + failure_);
}

bool EglDisplay::initialize(EGLDisplay display, const char* platformName) {
  if (display == EGL_NO_DISPLAY) {
    failure_ = std::string("no ") + platformName + " EGL display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    failure_ = std::string("eglInitialize on the ") + platformName + " display failed: " +
               eglErrorName(eglGetError());
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    failure_ = "OpenGL ES is not supported by the EGL display";
    // Undoes eglInitialize, so a rejected display isn't left initialized.
    eglTerminate(display);
    return false;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  surfaceless_ = listHasExtension(extensions, "EGL_KHR_surfaceless_context");
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                               EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                               EGL_RED_SIZE,        8,
                               EGL_GREEN_SIZE,      8,
                               EGL_BLUE_SIZE,       8,
                               EGL_ALPHA_SIZE,      8,
                               EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, &config_, 1, &count) || count == 0) {
    // No matching configuration is still acceptable if contexts can be made without one; config()
    // then stays null for a usable display.
    config_ = nullptr;
    if (!listHasExtension(extensions, "EGL_KHR_no_config_context")) {
      failure_ = "no EGL configuration renders OpenGL ES 1";
      eglTerminate(display);
      return false;
    }
  }
  // Set last, so isAvailable() turns true only after every step has succeeded.
  display_ = display;
  logf(LogLevel::Info, "gl", "EGL %d.%d on the %s display%s", major, minor, platformName,
       surfaceless_ ? " (surfaceless)" : "");
  return true;
}

}  // namespace platform::detail
