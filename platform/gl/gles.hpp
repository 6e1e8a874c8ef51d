#pragma once
// OpenGL ES 1.1 with its extension prototypes. Debian's libGLESv1_CM exports only the core
// entry points; this library defines the framebuffer-object extension functions and forwards
// them to the driver's, so callers use the standard names directly.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES/gl.h>
#include <GLES/glext.h>
