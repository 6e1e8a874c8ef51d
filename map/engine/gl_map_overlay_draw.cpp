// The drawing of markers: icon quads in the map plane or fixed in screen space, the batch of
// overlay types 1 and 2, the user-location marker and the overlays in order. OpenGL ES 1.1.
#include <cmath>

#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/location_overlay_item.hpp"
#include "platform/gl/gles.hpp"

namespace {

// In the order of the fans below: top left, bottom left, bottom right, top right, with v = 0 at
// the top of the image.
const float kQuadTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};

// Identity model-view and an orthographic projection of the view, both pushed.
void beginScreenSpace(const GLMapViewGeometry& g) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const float w = static_cast<float>(g.viewWidth()), h = static_cast<float>(g.viewHeight());
  // The origin is the middle of the view and y points up: a view 320 wide runs from -160 to 160.
  glOrthof(-w / 2, w / 2, -h / 2, h / 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// Must follow each beginScreenSpace, or the matrix stacks fill up. Ends in model-view mode, which
// the callers' own push and pop calls rely on.
void endScreenSpace() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void drawIconNamed(GLMapWorld& world, const char* name) {
  const GLIcon icon(name, 0, 0, world);
  icon.drawQuad(1.0f);
}

}  // namespace

// Draws the icon with its anchor at the current origin, y up. scaleY moves only the top edge: an
// icon 60 high anchored at its bottom edge spans 0 to 60, and at scale 0.5 spans 0 to 30, its foot
// staying in place. The vertex and texture coordinate arrays must already be enabled.
void GLIcon::drawQuad(float scaleY) const {
  const float ax = static_cast<float>(anchorX_), ay = static_cast<float>(anchorY_);
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const float vertices[12] = {-ax, ay * scaleY, 0, -ax, ay - h, 0, w - ax, ay - h, 0, w - ax, ay * scaleY, 0};
  const uint32_t id = texture();
  glEnable(GL_TEXTURE_2D);
  if (id) glBindTexture(GL_TEXTURE_2D, id);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, kQuadTexCoords);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Moves the origin to the item's map point, measured from the view centre. The difference is taken
// in double, since a float cannot hold every large map coordinate exactly. A point 400 units to
// the right at 4 units per point and level fraction 1.5 lands at 150. Map y is subtracted the
// other way round because it runs against GL's y.
void GLMapOverlayItem::translateToPosition() const {
  const auto& g = world_.geometry();
  const double units = g.unitsPerPoint();
  const float s = g.levelFraction();
  glTranslatef(static_cast<float>((x_ - static_cast<double>(g.centerX())) / units * s),
               static_cast<float>((static_cast<double>(g.centerY()) - y_) / units * s), 0.0f);
}

void GLMapOverlayItem::draw() {
  if (screenFixed_) {
    drawScreenFixed();
    return;
  }
  glPushMatrix();
  translateToPosition();
  // An upright marker is turned by the map's rotation and tilt so that it faces the viewer; one
  // with an angle of its own lies in the map plane.
  if (angle_ == kUpright) {
    glRotatef(world_.rotation(), 0.0f, 0.0f, 1.0f);
    glRotatef(world_.tilt(), 1.0f, 0.0f, 0.0f);
  }
  // Comes after the upright turn but before the item's own angle, so that angle does not change
  // the direction of the offset.
  glTranslatef(0.0f, screenOffsetY_ * world_.levelFraction(), 0.0f);
  if (angle_ != kUpright) glRotatef(angle_, 0.0f, 0.0f, 1.0f);
  icon_->drawQuad(scaleY_);
  glPopMatrix();
}

void GLMapOverlayItem::drawScreenFixed() {
  const auto& g = world_.geometry();
  float sx = 0, sy = 0;
  screenPoint(&sx, &sy);
  beginScreenSpace(g);
  const float W = static_cast<float>(g.viewWidth()), H = static_cast<float>(g.viewHeight());
  // Goes from screen coordinates, with y down from the top left, to the centred space: in a 320 ×
  // 480 view without centre offset, (100, 100) becomes (-60, 140).
  const float X = sx - W / 2, Y = H / 2 - sy - g.centerOffsetY();
  const float left = X - icon_->anchorX(), top = Y + icon_->anchorY();
  const float right = left + icon_->width(), bottom = top - icon_->height();
  const float vertices[12] = {left, top, 0, left, bottom, 0, right, bottom, 0, right, top, 0};
  glEnable(GL_TEXTURE_2D);
  if (const uint32_t id = icon_->texture()) glBindTexture(GL_TEXTURE_2D, id);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, kQuadTexCoords);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  endScreenSpace();
}

void GLMapOverlay::draw(const GLMapOverlayItem* selected) {
  if (hidden_) return;
  if (batchType(type_)) {
    drawBatch(selected);
    return;
  }
  for (auto& item : items_) {
    if (item.get() != selected) item->draw();
  }
}

// Draws the visible items in one call, six vertices each, all with the first item's icon and its
// anchor.
void GLMapOverlay::drawBatch(const GLMapOverlayItem* selected) {
  if (items_.empty()) return;
  const auto& g = world_.geometry();
  const GLIcon& icon = items_.front()->icon();
  const float W = static_cast<float>(g.viewWidth()), H = static_cast<float>(g.viewHeight());
  const float w = static_cast<float>(icon.width()), h = static_cast<float>(icon.height());
  // The buffers only grow. Each quad has the same texture coordinates, so they are written here
  // once and not per frame; 5 items need 90 vertex floats and 60 texture floats. The visible items
  // are a subset of items_, so they fit.
  if (bufferItems_ < items_.size()) {
    bufferItems_ = items_.size();
    vertices_.assign(18 * bufferItems_, 0.0f);
    texCoords_.resize(12 * bufferItems_);
    static const float pattern[12] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < bufferItems_; ++i) std::copy(pattern, pattern + 12, texCoords_.begin() + 12 * i);
  }
  size_t n = 0;
  for (GLMapOverlayItem* item : batchVisibleItems(selected)) {
    float sx = 0, sy = 0;
    item->screenPoint(&sx, &sy);
    const float X = sx - W / 2 - icon.anchorX(), Y = H / 2 - g.centerOffsetY() - sy + icon.anchorY();
    // Two triangles, top left, bottom left, bottom right and then top right, top left, bottom
    // right; the order must match the texture pattern above.
    const float quad[18] = {X, Y, 0, X, Y - h, 0, X + w, Y - h, 0, X + w, Y, 0, X, Y, 0, X + w, Y - h, 0};
    std::copy(quad, quad + 18, vertices_.begin() + static_cast<std::ptrdiff_t>(18 * n));
    ++n;
  }
  if (n == 0) return;
  beginScreenSpace(g);
  glEnable(GL_TEXTURE_2D);
  if (const uint32_t id = icon.texture()) glBindTexture(GL_TEXTURE_2D, id);
  glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(6 * n));
  endScreenSpace();
}

// Each overlay skips the selected item, which is drawn after all of them so that the others do not
// cover it. It is left out when no overlay holds it or its overlay is hidden. A selected item of a
// batch type is drawn here on its own, with its own icon.
void GLMapOverlayManager::drawOverlays() {
  const GLMapOverlayItem* selected = selectedItem();
  const GLMapOverlay* holder = nullptr;
  for (auto& overlay : overlays_) {
    overlay->draw(selected);
    if (selected && overlay->holds(selected)) holder = overlay.get();
  }
  if (selected && holder && !holder->hidden()) const_cast<GLMapOverlayItem*>(selected)->draw();
}

// Painted from back to front: halo, accuracy circle, then the marker image. A negative accuracy
// draws nothing at all.
void LocationOverlayItem::draw() {
  if (accuracy_ < 0.0f) return;
  glPushMatrix();
  translateToPosition();
  if (haloAlpha_ != 0.0f) {
    glPushMatrix();
    glScalef(haloScale_, haloScale_, haloScale_);
    // All four channels carry the alpha because the blending in force expects premultiplied
    // colour. The white set afterwards keeps the fade from tinting later quads.
    glColor4f(haloAlpha_, haloAlpha_, haloAlpha_, haloAlpha_);
    drawIconNamed(world_, "marker_location_wave.png");
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
  }
  glPushMatrix();
  glRotatef(world_.rotation(), 0.0f, 0.0f, 1.0f);
  const float f = accuracyCircleScale();
  if (f >= 0.078125f) {
    const GLIcon circle("location_zone_custom.png", 0, 0, world_);
    if (circle.texture()) {
      glScalef(f, f, f);
      // The tint below is not premultiplied, so the circle needs source-alpha blending; the
      // premultiplied mode is put back right after it.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (shareLook_) {
        glColor4f(1.0f, 179 / 255.0f, 112 / 255.0f, 0.1f);
      } else {
        glColor4f(56 / 255.0f, 149 / 255.0f, 1.0f, 0.1f);
      }
      circle.drawQuad(1.0f);
      glColor4f(1, 1, 1, 1);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  // Drops the circle's scale and rotation, so the marker image keeps its own size.
  glPopMatrix();
  if (headingUp() && shareLook_) {
    drawIconNamed(world_, imageName());
  } else if (headingUp()) {
    glPushMatrix();
    // Only the image gets the map's rotation; the compass is drawn after the pop and stays aligned
    // with the map.
    glRotatef(world_.rotation(), 0.0f, 0.0f, 1.0f);
    drawIconNamed(world_, imageName());
    glPopMatrix();
    drawIconNamed(world_, world_.isNavigationMode() ? "navi_location_compass.png" : "location_compass.png");
  } else {
    // The negative z axis makes a positive angle turn clockwise.
    if (angle_ != 0.0f) glRotatef(angle_, 0.0f, 0.0f, -1.0f);
    drawIconNamed(world_, imageName());
  }
  glPopMatrix();
}
