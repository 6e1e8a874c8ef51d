// The world's drawing: the frame order, the label pass with its fades, the compass and the icon
// textures. OpenGL ES 1.1, main thread.
#include <algorithm>
#include <cmath>
#include <vector>

#include "map/engine/geometry.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/matrix4.hpp"
#include "map/render/map_config.hpp"
#include "platform/gl/gl_texture.hpp"
#include "platform/gl/gles.hpp"

namespace {

// Rounds up, so 100 gives 128, while 0 and 1 give 1; the doubling stops at 16384 whatever the
// value.
uint32_t nextPowerOfTwo(uint32_t value) {
  uint32_t p = 1;
  while (p < value && p < (1u << 14)) p <<= 1;
  return p;
}

// A quad around the origin, from (left, top) to (right, bottom), textured top row first.
void drawTexturedQuad(float left, float top, float right, float bottom) {
  // The corners run counter-clockwise with y up, GL's default front face, so the quad survives
  // culling. The vertex and texture coordinate arrays must already be enabled.
  const float vertices[12] = {left, top, 0, left, bottom, 0, right, bottom, 0, right, top, 0};
  static const float texCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void colourOf(uint32_t abgr, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((abgr >> (8 * i)) & 0xff) / 255.0f;
}

}  // namespace

uint32_t GLMapWorldUploadIcon(const ZGBitmap& bitmap, bool es2, int32_t* width, int32_t* height) {
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  if (bitmap.pixelType == ZGPixelType565) format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5;
  if (bitmap.pixelType == ZGPixelType8) format = GL_ALPHA;
  const GLuint texture = platform::genLinearClampedTexture();
  // Rows are read as tightly packed: a 565 or alpha bitmap of odd width would come out slanted
  // under GL's default alignment of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (es2) {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), bitmap.width, bitmap.height, 0, format, type,
                 bitmap.pixels);
    *width = bitmap.width;
    *height = bitmap.height;
  } else {
    // A 100 × 60 bitmap goes into the top left of a 128 × 64 texture. The reported size is the
    // texture's, so a quad of that size textured from 0 to 1 shows the image at its own scale.
    const auto w = static_cast<GLsizei>(nextPowerOfTwo(static_cast<uint32_t>(bitmap.width)));
    const auto h = static_cast<GLsizei>(nextPowerOfTwo(static_cast<uint32_t>(bitmap.height)));
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, type, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bitmap.width, bitmap.height, format, type, bitmap.pixels);
    *width = w;
    *height = h;
  }
  return texture;
}

float GLMapLabelAlpha(bool animated, bool allHidden, const float* lastAlpha, int32_t index, int32_t count) {
  if (!animated || allHidden) return 1.0f;
  if (lastAlpha) return std::min(1.0f, *lastAlpha + 0.027777778f);
  // Integer division makes q 0 for the first half and 1 for the second: of 10 labels, index 4
  // starts at 0.2 and index 5 at −0.1. The first passes 0.2 on its next frame, the other after 11
  // steps.
  const int32_t q = count > 0 ? (2 * index) / count : 0;
  return 0.2f - 0.3f * static_cast<float>(q);
}

const GLMapTextureEntry* GLMapWorld::icon(const char* name) {
  if (!name || !*name) return nullptr;
  const size_t length = std::strlen(name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const GLMapTextureNameKey key{NameHash1(bytes, length), NameHash2(bytes, length), 0};
  if (GLMapTextureEntry* found = icons_.find(key)) return found->texture ? found : nullptr;
  if (!callbacks_.loadImage) return nullptr;
  std::unique_ptr<ZGBitmap> bitmap(callbacks_.loadImage(callbacks_.context, name, 0));
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->pixels) return nullptr;
  GLMapTextureEntry record;
  record.hash1 = key.hash1;
  record.hash2 = key.hash2;
  record.texture = iconMaker_ ? iconMaker_(*bitmap, settings_.es2, &record.width, &record.height)
                              : GLMapWorldUploadIcon(*bitmap, settings_.es2, &record.width, &record.height);
  // A failed load or upload puts nothing in the cache, so the next call for the name tries again.
  if (!record.texture) return nullptr;
  // The quad spans the texture; the default anchor is the image's centre.
  record.anchorX = bitmap->width / 2;
  record.anchorY = bitmap->height / 2;
  const int32_t bytesPerPixel = bitmap->pixelType == ZGPixelType8 ? 1 : (bitmap->pixelType == ZGPixelType565 ? 2 : 4);
  icons_.putNamed(record, record.width * record.height * bytesPerPixel);
  return icons_.find(key);
}

std::array<float, 16> GLMapWorld::frameMatrix() const {
  const std::array<float, 16> modelView = geometry_.frameModelView();
  std::array<float, 16> out{};
  Matrix4Multiply(camera_.projectionMatrix().data(), modelView.data(), out.data());
  return out;
}

void GLMapWorld::drawFrame(bool animated) {
  if (!viewIsSet()) return;
  glMatrixMode(GL_MODELVIEW);
  float background[4];
  colourOf(tiles_->styleColour(255), background);
  glClearColor(background[0], background[1], background[2], 1.0f);
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  // Depth and stencil share one buffer: clearing both at once keeps the clear a plain fill.
  if (stencilBits > 0) glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
  glLoadIdentity();
  // GL applies the last call first: the map turns about its centre, then tilts, then moves away by
  // the camera distance and by the centre offset.
  glTranslatef(0.0f, -geometry_.centerOffsetY(), -geometry_.cameraDistance());
  glRotatef(geometry_.tilt(), -1.0f, 0.0f, 0.0f);
  glRotatef(geometry_.rotation(), 0.0f, 0.0f, -1.0f);
  const GLMapVisibleRect rect = geometry_.visibleRect();
  bool growing = false;
  glPushMatrix();
  // The fraction scales the tiles and buildings and is popped before the rest is drawn. Labels
  // multiply it into their positions instead, so their text keeps its size.
  const float f = geometry_.levelFraction();
  glScalef(f, f, f);
  drawTiles(rect, stencilBits > 0, &growing);
  glPopMatrix();
  if (growing) dirty_ = true;
  // The tiles leave the depth test always passing, and so it stays: routes, labels and markers lie
  // in the map's plane or face the viewer and are drawn in order. Tested against the tiles' depth,
  // a route or the location ring in a tilted view fought the ground and broke into stripes.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  overlays_->drawRoutes();
  glPushMatrix();
  drawLabels(animated);
  glPopMatrix();
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  overlays_->drawOverlays();
  glPushMatrix();
  // The compass is placed from the view centre, not on the map, so it starts from the identity.
  glLoadIdentity();
  drawCompass();
  glPopMatrix();
}

void GLMapWorld::drawLabels(bool animated) {
  int count = kLabelCapacity;
  const GLMapVisibleRect rect = geometry_.visibleRect();
  const MapRect mapRect{rect.minX, rect.minY, rect.maxX, rect.maxY};
  const int32_t density = settings_.density >= 2.0f ? 2 : 1;
  const MapRect screenRect{0, 0, geometry_.viewWidth() * density, geometry_.viewHeight() * density};
  const int rotation = static_cast<int>(geometry_.rotation() + 0.5f);
  // count goes in as the capacity and comes back as the number of labels. A false result asks for
  // another frame.
  if (!tiles_->queryLabels(level(), rotation, mapRect, screenRect, labels_, &count)) dirty_ = true;
  labelCount_ = std::clamp(count, 0, kLabelCapacity);
  const bool full = overlays_->isAllHidden();
  const double units = geometry_.unitsPerPoint();
  const float f = geometry_.levelFraction();
  std::vector<std::pair<int32_t, float>> fades;
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_ALWAYS);
  const int32_t drawn = std::min(labelCount_, kDrawnLabels);
  labelsDrawn_ = 0;
  for (int32_t i = 0; i < drawn; ++i) {
    const GLMapLabel& label = labels_[i];
    // No fade is recorded without a texture, so the label begins its fade once it has one.
    if (!label.texture) continue;
    const auto last = std::find_if(labelFades_.begin(), labelFades_.end(),
                                   [&](const auto& fade) { return fade.first == label.texture; });
    const float alpha =
        GLMapLabelAlpha(animated, full, last != labelFades_.end() ? &last->second : nullptr, i, labelCount_);
    if (alpha < 1.0f) dirty_ = true;
    // Recorded before the skip below: a label still too faint to draw must keep gaining alpha from
    // frame to frame, or it would start over each time and never appear.
    fades.emplace_back(label.texture, alpha);
    if (alpha <= 0.2f) continue;
    ++labelsDrawn_;
    glPushMatrix();
    glTranslatef(static_cast<float>((label.x - static_cast<double>(geometry_.centerX())) / units * f),
                 static_cast<float>(-(label.y - static_cast<double>(geometry_.centerY())) / units * f), 0.0f);
    if (label.kind == 2) {
      // a is the text's angle on screen. From 120 up to 300 it would read upside down, so it is
      // turned half round: angle 100 on a map rotated by 50 gives 150, and the label is turned by
      // 280 instead.
      float a = std::fmod(label.angle + geometry_.rotation(), 360.0f);
      if (a < 0) a += 360.0f;
      float angle = label.angle;
      if (a >= 120.0f && a < 300.0f) angle += 180.0f;
      if (label.vertical) angle += 270.0f;
      glRotatef(angle, 0.0f, 0.0f, -1.0f);
    } else {
      // Undoes the frame's rotation and tilt in reverse order, so the label stands upright facing
      // the viewer.
      glRotatef(geometry_.rotation(), 0.0f, 0.0f, 1.0f);
      glRotatef(geometry_.tilt(), 1.0f, 0.0f, 0.0f);
    }
    // The blend expects premultiplied colour, so red, green and blue fade along with alpha.
    glColor4f(alpha, alpha, alpha, alpha);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(label.texture));
    const float d = static_cast<float>(density);
    // The anchor pixel lands on the origin: at density 2, a 40 × 20 label with offsets 20 and 10
    // spans −10 to 10 across and 5 to −5 down.
    drawTexturedQuad(-label.offsetX / d, label.offsetY / d, (label.width - label.offsetX) / d,
                     -(label.height - label.offsetY) / d);
    glPopMatrix();
  }
  // Labels absent from this frame drop out here and fade in afresh if they return.
  labelFades_.swap(fades);
  glColor4f(1, 1, 1, 1);
}

void GLMapWorld::drawCompass() {
  if (!compassShown()) return;
  const GLMapTextureEntry* compass = icon("compass.png");
  if (!compass) return;
  float cx = 0, cy = 0;
  compassCentre(&cx, &cy);
  // Screen y grows downwards, so the vertical offset is turned round; the tilt and rotation that
  // follow match the map's.
  glTranslatef(cx - geometry_.viewCenterX(), geometry_.viewCenterY() - cy, -geometry_.cameraDistance());
  glRotatef(geometry_.tilt(), -1.0f, 0.0f, 0.0f);
  glRotatef(geometry_.rotation(), 0.0f, 0.0f, -1.0f);
  const float d = settings_.density >= 2.0f ? 2.0f : 1.0f;
  const float w = compass->width / d, h = compass->height / d;
  glEnable(GL_TEXTURE_2D);
  glDepthFunc(GL_ALWAYS);
  glBindTexture(GL_TEXTURE_2D, compass->texture);
  drawTexturedQuad(-w / 2, h / 2, w / 2, -h / 2);
}
