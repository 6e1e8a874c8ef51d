// The states the map draws with, each drawn once into the bound framebuffer ahead of the first
// frame: the software rasteriser builds code for each new combination of blending, depth and
// stencil tests, texture format and vertex layout at its first draw, tens of milliseconds that
// the first map frame otherwise pays on the main thread.
#include <cstdint>
#include <vector>

#include "map/view/gv_map_view.hpp"
#include "platform/gl/gl_texture.hpp"
#include "platform/gl/gles.hpp"

namespace {

enum class WarmTexture { None, Tile, Label, Mask };
enum class WarmStencil { Off, Mark, Inside };

struct WarmPass {
  const char* what;
  WarmTexture texture;
  GLenum blendSource, blendDestination;
  GLenum depthFunction;
  WarmStencil stencil;
  float alpha;
};

// What the map's frames draw, in the formats the engine uploads: tiles as RGB 565 at a power of
// two, labels and icons as premultiplied RGBA of their own size, the location's accuracy circle
// as an alpha mask.
constexpr WarmPass kPasses[] = {
    {"tiles", WarmTexture::Tile, GL_ONE, GL_ZERO, GL_ALWAYS, WarmStencil::Off, 1.0f},
    {"buildings", WarmTexture::None, GL_ONE, GL_ZERO, GL_LEQUAL, WarmStencil::Mark, 1.0f},
    {"tiles over buildings", WarmTexture::Tile, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ALWAYS, WarmStencil::Inside,
     0.5f},
    {"labels and icons", WarmTexture::Label, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ALWAYS, WarmStencil::Off, 0.6f},
    {"accuracy circle", WarmTexture::Mask, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ALWAYS, WarmStencil::Off, 0.1f},
};

GLuint makeTexture(GLenum format, GLenum type, int width, int height, int bytesPerPixel) {
  const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel, 0x80);
  const GLuint texture = platform::genLinearClampedTexture();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels.data());
  return texture;
}

void applyStencil(WarmStencil stencil) {
  if (stencil == WarmStencil::Off) {
    glDisable(GL_STENCIL_TEST);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(stencil == WarmStencil::Mark ? GL_ALWAYS : GL_EQUAL, 1, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, stencil == WarmStencil::Mark ? GL_REPLACE : GL_KEEP);
}

}  // namespace

void GVMapView::warmDriverStates() {
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A few pixels are enough: the code is built at the draw, whatever it covers.
  glViewport(0, 0, 8, 8);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  const GLuint tile = makeTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 256, 256, 2);
  const GLuint label = makeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 37, 19, 4);
  const GLuint mask = makeTexture(GL_ALPHA, GL_UNSIGNED_BYTE, 64, 64, 1);
  glDisable(GL_DITHER);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glEnableClientState(GL_VERTEX_ARRAY);
  const float quad[12] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
  const float texCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  glVertexPointer(3, GL_FLOAT, 0, quad);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  for (const WarmPass& pass : kPasses) {
    if (pass.texture == WarmTexture::None) {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      glEnable(GL_TEXTURE_2D);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glBindTexture(GL_TEXTURE_2D, pass.texture == WarmTexture::Tile ? tile : pass.texture == WarmTexture::Label ? label : mask);
    }
    glBlendFunc(pass.blendSource, pass.blendDestination);
    glDepthFunc(pass.depthFunction);
    applyStencil(pass.stencil);
    glColor4f(pass.alpha, pass.alpha, pass.alpha, pass.alpha);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }

  // Back to the context's defaults, as the view that takes it expects.
  glColor4f(1, 1, 1, 1);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glDepthFunc(GL_LESS);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DITHER);
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLuint textures[] = {tile, label, mask};
  glDeleteTextures(3, textures);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
