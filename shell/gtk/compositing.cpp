// Accelerated compositing: whether the views composite their pages through
// OpenGL, chosen once per process from the display's GL renderer.
//
// A GL renderer that draws in software (Mesa's llvmpipe or softpipe, as
// under Xvfb, in most virtual machines and on remote desktops) makes
// accelerated compositing cost several cores for one animated page and
// about 90 MB per web process, and paints the first frame seconds later;
// without it the engine paints into shared memory at a small part of that.
// A hardware renderer keeps accelerated compositing: GPU-composited
// scrolling, video and WebGL in the portals, at the price of memory.
//
// Finding out costs nothing where the X server offers no direct rendering:
// there GL can only be drawn in software, and the question needs no GL
// driver at all. Elsewhere the driver is loaded and asked.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "gtk_driver.hpp"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace shell::gtk {
namespace {

// The run-time setting; the build's own (SHELL_COMPOSITING at configure
// time) applies when it is unset.
constexpr const char* setting_variable = "SHELL_COMPOSITING";
#ifndef SHELL_COMPOSITING_DEFAULT
#define SHELL_COMPOSITING_DEFAULT "auto"
#endif

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

EGLDisplay egl_display_of(GdkDisplay* display) {
    const bool platforms = epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base");
#ifdef GDK_WINDOWING_X11
    if (platforms && GDK_IS_X11_DISPLAY(display)) {
        return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (platforms && GDK_IS_WAYLAND_DISPLAY(display)) {
        return eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display),
                                        nullptr);
    }
#endif
    (void)display;
    (void)platforms;
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The GL_RENDERER text of an OpenGL ES context on the display.
std::optional<std::string> gl_renderer(EGLDisplay egl) {
    std::optional<std::string> renderer;
    const std::array<EGLint, 5> config_attributes{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                                  EGL_OPENGL_ES2_BIT, EGL_NONE};
    const std::array<EGLint, 3> context_attributes{EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const std::array<EGLint, 5> surface_attributes{EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglBindAPI(EGL_OPENGL_ES_API) ||
        !eglChooseConfig(egl, config_attributes.data(), &config, 1, &configs) || configs != 1) {
        return renderer;
    }
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_attributes.data());
    EGLSurface surface = eglCreatePbufferSurface(egl, config, surface_attributes.data());
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE && eglMakeCurrent(egl, surface, surface, context)) {
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
        eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(egl, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(egl, context);
    return renderer;
}

// Mesa marks the device behind a display that it renders on the CPU; the
// answer needs no GL context. Nothing when the driver does not say.
std::optional<bool> device_is_software(EGLDisplay egl) {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) return std::nullopt;
    EGLAttrib device = 0;
    if (!eglQueryDisplayAttribEXT(egl, EGL_DEVICE_EXT, &device) || !device) return std::nullopt;
    const char* extensions = eglQueryDeviceStringEXT(EGLDeviceEXT(device), EGL_EXTENSIONS);
    if (!extensions) return std::nullopt;
    const std::string_view list(extensions);
    if (list.find("EGL_MESA_device_software") != std::string_view::npos) return true;
    if (list.find("EGL_EXT_device_drm") != std::string_view::npos) return false;
    return std::nullopt;
}

struct GlRenderer {
    bool software = false;
    std::string name;
};

#ifdef GDK_WINDOWING_X11
// An X server with neither DRI2 nor DRI3 lets no client render on the GPU
// (Xvfb, Xvnc and most remote desktops): Mesa draws with llvmpipe there,
// and loading it (with LLVM) only to hear so costs a tenth of a second of
// start-up. NVIDIA's own driver renders without DRI and names itself with
// NV-GLX, so it is asked like any other.
bool x11_without_direct_rendering(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (XQueryExtension(x, extension, &opcode, &event, &error)) return false;
    }
    return true;
}
#endif

// What renders GL on the display; nothing when it offers no GL at all. A
// display initialized here stays so: the engine opens the same one for its
// own use, which then costs it no second start of the driver.
std::optional<GlRenderer> probe_gl(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (x11_without_direct_rendering(display)) return GlRenderer{true, "an X server without direct rendering"};
#endif
    if (!epoxy_has_egl()) return std::nullopt;
    EGLDisplay egl = egl_display_of(display);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;
    if (const auto software = device_is_software(egl)) {
        return GlRenderer{*software, *software ? "Mesa's software device" : "a DRM device"};
    }
    const auto renderer = gl_renderer(egl);
    if (!renderer) return std::nullopt;
    return GlRenderer{renders_in_software(*renderer), *renderer};
}

}  // namespace

bool renders_in_software(std::string_view renderer) {
    const std::string text = lower(std::string(renderer));
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (text.find(software) != std::string::npos) return true;
    }
    return false;
}

CompositingChoice choose_compositing(GdkDisplay* display) {
    const char* variable = g_getenv(setting_variable);
    const std::string setting = lower(variable && *variable ? variable : SHELL_COMPOSITING_DEFAULT);
    const std::string source = variable && *variable ? std::string(setting_variable) : "the build";
    if (setting == "on") return {true, source + " asks for accelerated compositing"};
    if (setting == "off") return {false, source + " turns accelerated compositing off"};
    if (setting != "auto") {
        g_warning("%s: \"%s\" is neither on, off nor auto; choosing from the display", setting_variable,
                  setting.c_str());
    }
    const auto renderer = probe_gl(display);
    if (!renderer) return {false, "the display offers no OpenGL"};
    if (renderer->software) return {false, "OpenGL renders in software (" + renderer->name + ")"};
    return {true, "OpenGL renders in hardware (" + renderer->name + ")"};
}

}  // namespace shell::gtk
